#!/bin/sh
# The service for other programs as a user reaches it: the program runs offscreen on a private
# session bus (run this under dbus-run-session) and gdbus adds a person, creates a letter in the
# Out Box and changes a preference; the files show each change. A second copy on the same bus runs
# without the service and says so, as does one without a session bus.
# Usage: dbus_service_test.sh TARNELMAIL TARNEL
set -u
prog=$1
tool=$2
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

export QT_QPA_PLATFORM=offscreen HOME="$work" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/share" XDG_RUNTIME_DIR="$work/run1"
mkdir -p "$work/data" "$work/run1" "$work/run2" "$work/run3" "$work/data2" "$work/data3"
chmod 700 "$work/run1" "$work/run2" "$work/run3"

name=org.tarnelmail.TarnelMail
root=/org/tarnelmail/TarnelMail
topic=org.tarnelmail.TarnelMail.Topic

(cd "$work/data" && exec "$prog") 2>"$work/first.err" &
pids="$pids $!"
gdbus wait --session --timeout 60 "$name" || fail "the service did not appear: $(cat "$work/first.err")"

call() {  # call OBJECT METHOD ARGS...
    obj=$1
    method=$2
    shift 2
    gdbus call --session --dest "$name" --object-path "$root/$obj" --method "$topic.$method" "$@"
}

# Add a person.
call AddressBook Conversation \
    "[('poke', 'New', 'Dora Diaz'), ('poke', 'ID', 'dora@example.org'), ('poke', 'Insert', '')]" \
    >/dev/null || fail "adding a person"
"$tool" dump "$work/data/addrbook.dat" | grep -q 'dora@example.org' || fail "Dora is not in addrbook.dat"
out=$(call AddressBook Conversation "[('poke', 'Select', 'Dora Diaz'), ('request', 'ID', '')]")
[ "$out" = "(['dora@example.org'],)" ] || fail "reading the person back gave $out"

# Create a letter in the Out Box.
call "OutBox" Conversation "[('poke', 'NewLetter', '1/2/2024 3:04:05\tNew'), \
    ('poke', 'Receiver', '\t_Dora Diaz'), ('poke', 'Subject', 'From the shell'), \
    ('poke', 'Contents', 'Hello Dora'), ('poke', 'Insert', '')]" >/dev/null || fail "creating a letter"
"$tool" dump "$work/data/outbox.dat" | grep -q 'From the shell' || fail "the letter is not in outbox.dat"

# A bad date is refused and changes nothing.
before=$(cksum <"$work/data/outbox.dat")
if call OutBox Conversation "[('poke', 'NewLetter', '2/30/1979 3:04:05\tNew'), ('poke', 'Insert', '')]" \
    2>"$work/refused.err"; then
    fail "a letter dated 1979 was taken"
fi
grep -q 'NotProcessed' "$work/refused.err" || fail "no NotProcessed error: $(cat "$work/refused.err")"
[ "$before" = "$(cksum <"$work/data/outbox.dat")" ] || fail "a refused letter changed outbox.dat"

# Change a preference and read it back; a line break never reaches the profile.
out=$(call Preferences Conversation "[('poke', 'ModemInitString', 'ATZ|'), ('request', 'ModemInitString', '')]")
[ "$out" = "(['ATZ|'],)" ] || fail "reading the preference back gave $out"
grep -qx 'ModemInitString=ATZ|' "$work/config/tarnelmail/tarnelmail.ini" || fail "the profile lacks the key"
call Preferences Conversation "[('poke', 'ModemInitString', 'AT\n[Polling]')]" 2>/dev/null &&
    fail "a value with a line break was written"

# A conversation ends with its client: each gdbus is a client of its own.
call AddressBook Connect >/dev/null || fail "connect"
call AddressBook Connect >/dev/null || fail "the first client's conversation outlived it"
call AddressBook Poke "Select" "Dora Diaz" 2>/dev/null && fail "a poke without a conversation was taken"

gdbus introspect --session --dest "$name" --object-path "$root/InBox" | grep -q 'Conversation' ||
    fail "introspection does not show Conversation"
out=$(gdbus call --session --dest "$name" --object-path "$root" --method "$name.WildConnect" '' '')
echo "$out" | grep -q "'Out Box'" || fail "wild connect gave $out"

# A second copy (its own runtime directory and data) finds the name taken.
(cd "$work/data2" && XDG_RUNTIME_DIR="$work/run2" exec "$prog") 2>"$work/second.err" &
second=$!
pids="$pids $second"
i=0
until grep -q 'running without the service' "$work/second.err"; do
    i=$((i + 1))
    [ $i -lt 300 ] || fail "the second copy did not say it runs without the service"
    sleep 0.1
done
kill -0 "$second" || fail "the second copy ended"
[ "$(grep -c 'running without the service' "$work/second.err")" -eq 1 ] ||
    fail "said it more than once: $(cat "$work/second.err")"
grep -q 'running without' "$work/first.err" && fail "the first copy runs without the service"

# Without a session bus the program runs without the service too.
(cd "$work/data3" && XDG_RUNTIME_DIR="$work/run3" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/nobus" \
    exec "$prog") 2>"$work/nobus.err" &
nobus=$!
pids="$pids $nobus"
i=0
until grep -q 'running without the service' "$work/nobus.err"; do
    i=$((i + 1))
    [ $i -lt 300 ] || fail "without a bus the program did not say so: $(cat "$work/nobus.err")"
    sleep 0.1
done
kill -0 "$nobus" || fail "the copy without a bus ended"
echo "ok"
