#!/bin/sh
# Runs a test program; as root, inside a user namespace without root's privileges when the
# system allows it, so that permission tests behave as they do for an ordinary user. There the
# program is "nobody", mapped to the caller, so that it may make namespaces of its own as an
# ordinary user can (to mount a small file system that fills up).
if [ "$(id -u)" = 0 ]; then
    nobody="--map-user=65534 --map-group=65534"
    # shellcheck disable=SC2086
    if unshare --user $nobody true 2>/dev/null; then
        exec unshare --user $nobody "$@"
    elif unshare --user true 2>/dev/null; then
        exec unshare --user "$@"
    fi
fi
exec "$@"
