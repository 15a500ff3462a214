#!/usr/bin/env bash
# usage: https_check.sh UPDATE_HTTPS_TESTS
#
# The update check over HTTPS against local TLS servers (openssl s_server): one with a
# certificate of the tests' own authority, one with a certificate nobody signed, and one of
# the authority's that stalls after the first bytes of its reply. The tests'
# authority is the only one trusted, and only in a mount namespace of this test's own: a
# tmpfs over /etc/ssl/certs, where libcurl looks for its trust store, holds it alone. The
# machine's own trust store is never touched. Runs inside scripts/sandbox (private network).
set -euo pipefail

tests="$1"
work=$(mktemp -d)
servers=()
cleanup() {
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
quiet() { "$@" >/dev/null 2>&1; }

# The tests' authority and a server certificate for localhost that it signs.
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quell test authority" \
    -keyout ca.key -out ca.pem
quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout trusted.key -out trusted.csr
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >san.ext
quiet openssl x509 -req -in trusted.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile san.ext -out trusted.pem
# The same name, signed by nobody.
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout untrusted.key -out untrusted.pem

# What the update server answers for the serial ABC1234567 (s_server -WWW serves files).
mkdir -p www/Plugin/Windows/1234567
printf '"version":"2_4_0","update":true,"download":"/downloads/quellmarindovastrel-2_4_0.zip"' \
    >www/Plugin/Windows/1234567/2_3_10

trusted_port=18443
untrusted_port=18444
(cd www && exec openssl s_server -quiet -WWW -accept "127.0.0.1:$trusted_port" \
    -cert ../trusted.pem -key ../trusted.key) >server-trusted.log 2>&1 &
servers+=($!)
(cd www && exec openssl s_server -quiet -WWW -accept "127.0.0.1:$untrusted_port" \
    -cert ../untrusted.pem -key ../untrusted.key) >server-untrusted.log 2>&1 &
servers+=($!)

# A trusted server that sends the headers and the first bytes of its reply, then nothing:
# s_server without -WWW sends what comes on its input, which stays open and silent.
stalled_port=18445
mkfifo stalled.in
(exec openssl s_server -quiet -accept "127.0.0.1:$stalled_port" -cert trusted.pem -key trusted.key \
    <stalled.in) >server-stalled.log 2>&1 &
servers+=($!)
exec 5>stalled.in
printf 'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n"version":' >&5

# Not the stalled one: a probe would take its reply. It started alongside these two.
for port in $trusted_port $untrusted_port; do
    for _ in $(seq 600); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
done

export QUELL_HTTPS_TRUSTED_PORT=$trusted_port QUELL_HTTPS_UNTRUSTED_PORT=$untrusted_port \
    QUELL_HTTPS_STALLED_PORT=$stalled_port
wrapper=(unshare --mount)
[ "$(id -u)" -eq 0 ] || wrapper=(unshare --map-root-user --mount)
"${wrapper[@]}" -- bash -c '
    set -e
    mount -t tmpfs quell-trust /etc/ssl/certs
    cp "$1" /etc/ssl/certs/ca-certificates.crt
    shift
    exec "$@"' trust "$work/ca.pem" "$tests"
