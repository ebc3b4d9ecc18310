# The host's tree of the HTTP benchmarks, over hostlib.sh; sourced, with
# $here the folder of the bench. host_tree makes a tree ($BENCH_TREE) whose
# post "bench" answers JSON from cmd.js and whose stat/files/ holds a file
# of each type in $file_types at each size of $file_sizes ("file4k.json"),
# a second .html file of each size with the same text ("twin4k.html") and a
# 1 MiB "blob1m.bin".
source "$here/../hostlib.sh"

# Files of each type that stat/ serves: text, pictures, data and firmware.
file_types="html json bin png js txt css svg dat"
file_sizes="4k:4096 64k:65536"

post='<post objectName="bench" defDirs="stuff@bench"><handlers init="init.js" cmd="cmd.js" end="end.js"/></post>'

# host_tree INIT_SCRIPT_TEXT PORT LOG_THRESHOLD
host_tree() {
    bench_tree
    # nginx's worker drops root and reads stat/ as another user.
    chmod 755 "$BENCH_TREE"
    mkdir -p "$BENCH_TREE/stuff/bench" "$BENCH_TREE/stat/files"
    cat "$here/answer.js" "$here/host.js" > "$BENCH_TREE/stuff/bench/cmd.js"
    echo "$1" > "$BENCH_TREE/stuff/bench/init.js"
    echo "post.finished();" > "$BENCH_TREE/stuff/bench/end.js"
    bench_config "$BENCH_TREE" "$2" "$post"
    # wrk's 1,000 connections all come from 127.0.0.1.
    sed -i -e "s/logTrsh=\"0\"/logTrsh=\"$3\"/" -e 's/<server /<server maxConnectionsPerAddress="4096" /' \
        "$BENCH_TREE/etc/vorn.xml"
    local size type
    for size in $file_sizes; do
        for type in $file_types; do
            static_file "${size#*:}" "$type" > "$BENCH_TREE/stat/files/file${size%%:*}.$type"
        done
        # Written as the original was: the way a file was written changes
        # what sendfile costs on it.
        static_file "${size#*:}" html > "$BENCH_TREE/stat/files/twin${size%%:*}.html"
    done
    head -c 1048576 /dev/urandom > "$BENCH_TREE/stat/files/blob1m.bin"
}

# cpu_ticks PID: the CPU time of a process and its threads so far, user and
# system, in clock ticks.
cpu_ticks() { awk '{print $14, $15}' "/proc/$1/stat"; }

# static_file BYTES TYPE: text for the text types, random bytes for the others.
static_file() {
    case "$2" in
        bin|png|dat) head -c "$1" /dev/urandom ;;
        *) head -c "$1" < <(yes 'A line of a static file, sixty-four bytes long, for the bench..') ;;
    esac
}
