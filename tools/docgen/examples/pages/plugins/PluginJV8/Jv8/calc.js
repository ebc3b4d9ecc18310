[12.5, 30].reduce((sum, v) => sum + v)
