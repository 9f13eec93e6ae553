# Shared by the project's scripts: where things are, and the private PostgreSQL cluster.
ORVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ORVEL_BUILD=${ORVEL_BUILD:-$ORVEL_ROOT/build}
PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
PG_DIR=${ORVEL_PG_DIR:-$ORVEL_ROOT/.pg}
PG_PORT=5432   # only names the socket file: the cluster listens on no TCP port

as_root() { [ "$(id -u)" -eq 0 ]; }

# The server refuses to run as root; as root it runs as the unprivileged "postgres" user.
pg_run() {
    if as_root; then
        su postgres -s /bin/sh -c "$(printf '%q ' "$@")"
    else
        "$@"
    fi
}

# A Unix socket path is limited to 107 bytes; a deep checkout gets its socket in the temporary folder.
# pg_socket_dir [standby]: the primary's socket folder, or the standby's.
pg_socket_dir() {
    local sufixo=${1:+-$1}
    local d="$PG_DIR/sock$sufixo"
    if [ ${#d} -gt 80 ]; then
        d="${TMPDIR:-/tmp}/orvel-pg-$(printf '%s' "$PG_DIR" | md5sum | cut -c1-12)$sufixo"
    fi
    printf '%s\n' "$d"
}

pg_conninfo() {
    local db=${1:-postgres}
    printf 'host=%s port=%s user=postgres dbname=%s\n' "$(pg_socket_dir)" "$PG_PORT" "$db"
}

# The standby of the private cluster (scripts/pg standby ...): its own data folder and socket.
PG_STANDBY_DIR=$PG_DIR/standby

pg_standby_conninfo() {
    local db=${1:-postgres}
    printf 'host=%s port=%s user=postgres dbname=%s\n' "$(pg_socket_dir standby)" "$PG_PORT" "$db"
}
