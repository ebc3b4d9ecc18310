undefinedTotal + 1
