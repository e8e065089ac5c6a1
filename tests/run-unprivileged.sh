#!/bin/sh
# Runs a test program; as root, inside a user namespace without root's privileges when the
# system allows it, so that permission tests behave as they do for an ordinary user.
if [ "$(id -u)" = 0 ] && unshare --user true 2>/dev/null; then
    exec unshare --user "$@"
fi
exec "$@"
