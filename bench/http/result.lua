-- One line for the report: requests, microseconds, p50 and p99 latency in
-- microseconds and the count of failed requests (wrong status included).
done = function(summary, latency, requests)
    local e = summary.errors
    io.write(string.format("RESULT %d %d %d %d %d\n", summary.requests, summary.duration,
        latency:percentile(50), latency:percentile(99),
        e.connect + e.read + e.write + e.timeout + e.status))
end
