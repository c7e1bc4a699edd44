#!/usr/bin/env bash
# Usage: preview-cli.sh CLOCK_PREVIEW REFUSE_CALL
# The preview writes a PNG of the asked size; bad options give a usage
# message and status 2 and write nothing; a failed write names the file and
# the reason, exits 1, and never destroys what was there.
set -uo pipefail
preview=$1 refuse=$2
tmp=$(mktemp -d)
# A full device for the write errors. As root, a slip in the output code
# could rename a file over the machine's own /dev/full: use a private node of
# the same device, and leave those cases out where none can be made.
full=/dev/full
if [ "$(id -u)" = 0 ]; then
  full=$tmp/full-device
  mknod "$full" c 1 7 2>/dev/null || full=
fi
trap 'mountpoint -q "$tmp/small" 2>/dev/null && umount "$tmp/small"; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ]; }

"$preview" --time "2026-12-22 10:08:30" --countdown 0 --size 320x200 --output "$tmp/a.png" || fail "valid options"
is_png "$tmp/a.png" || fail "not a PNG"
# The IHDR width and height as big-endian words.
[ "$(od -An -tu1 -j16 -N8 "$tmp/a.png" | tr -s ' ')" = " 0 0 1 64 0 0 0 200" ] || fail "not 320x200"
[ "$(stat -c %a "$tmp/a.png")" = "$(umask -S >/dev/null; printf '%o' $((0666 & ~$(umask))))" ] ||
  fail "a new file does not get the usual permissions"

# Bad options. Times: exactly YYYY-MM-DD HH:MM:SS, a real date, second 60
# only as a leap second; a time in a daylight-saving gap does not exist.
berlin="CET-1CEST,M3.5.0,M10.5.0/3"
while IFS='|' read -r zone args; do
  # shellcheck disable=SC2086
  out=$(TZ=$zone eval "\"$preview\" $args --output \"$tmp/bad.png\"" 2>&1)
  status=$?
  [ $status -eq 2 ] || fail "'$args' gave status $status"
  grep -q "usage: clock-preview" <<<"$out" || fail "'$args' printed no usage"
  [ ! -e "$tmp/bad.png" ] || fail "'$args' wrote a file"
done <<EOT
UTC|--countdown 61
UTC|--countdown -1
UTC|--countdown 1x
UTC|--size 0x600
UTC|--size 800x0
UTC|--size 800
UTC|--size 99999x10
UTC|--bogus
UTC|--output
UTC|stray
UTC|--time 2026-02-30_10:00:00
UTC|--time 24:00
UTC|--time '2026-02-30 10:00:00'
UTC|--time '2026-02-29 10:00:00'
UTC|--time '2026-12-22 24:00:00'
UTC|--time '2026-12-22 10:60:00'
UTC|--time '2026-12-22 10:08:61'
UTC|--time '2026-12-22 10:08:60'
UTC|--time '2016-12-30 23:59:60'
UTC|--time '2026-1-2 3:4:5'
UTC|--time '2026-12-22  10:08:30'
UTC|--time '2026-12-22	10:08:30'
UTC|--time "\$(printf '2026-12-22\\n10:08:30')"
UTC|--time '2026-12-22 10:08:30 '
UTC|--time '+2026-12-22 10:08:3'
$berlin|--time '2026-03-29 02:30:00'
EOT

while IFS='|' read -r zone when; do
  TZ=$zone "$preview" --time "$when" --output "$tmp/ok.png" || fail "'$when' in $zone refused"
done <<EOT
UTC|2016-12-31 23:59:60
UTC|2024-02-29 00:00:00
UTC|1969-12-31 23:59:59
UTC|0001-01-01 00:00:00
$berlin|2026-10-25 02:30:00
$berlin|2026-03-29 03:00:00
EOT

# Output that cannot be written: the message names the file and the reason.
out=$("$preview" --output "$tmp/no/such/dir.png" 2>&1) && fail "unwritable path accepted"
[ "$out" = "clock-preview: cannot write $tmp/no/such/dir.png: No such file or directory" ] || fail "message: $out"

# A failed write over an existing PNG (the file size limit stands for a full
# disk) keeps the old file whole and leaves nothing beside it.
cp "$tmp/a.png" "$tmp/keep.png"
out=$(trap '' XFSZ; ulimit -f 8; "$preview" --size 1000x1000 --output "$tmp/keep.png" 2>&1) && fail "write past the limit succeeded"
[ "$out" = "clock-preview: cannot write $tmp/keep.png: File too large" ] || fail "message: $out"
cmp -s "$tmp/a.png" "$tmp/keep.png" || fail "the old PNG was lost"
[ -z "$(find "$tmp" -name '.clock-preview-*')" ] || fail "a half-written file was left"

# A symbolic link keeps pointing at the replaced file, and its mode stays:
# one that a new file would not get under the umask.
chmod 646 "$tmp/keep.png"
ln -s keep.png "$tmp/link.png"
"$preview" --size 10x10 --output "$tmp/link.png" || fail "writing through a link"
[ -L "$tmp/link.png" ] && is_png "$tmp/keep.png" || fail "the link was replaced"
[ "$(od -An -tu1 -j16 -N8 "$tmp/keep.png" | tr -s ' ')" = " 0 0 0 10 0 0 0 10" ] || fail "the target was not rewritten"
[ "$(stat -c %a "$tmp/keep.png")" = 646 ] || fail "the replaced file's mode changed: $(stat -c %a "$tmp/keep.png")"

# One rule for links: a symbolic link is followed whether its file exists or
# not, and a file of several names is rewritten under all of them.
ln -s "new.png" "$tmp/dangling.png"
"$preview" --size 10x10 --output "$tmp/dangling.png" || fail "writing through a dangling link"
[ -L "$tmp/dangling.png" ] && is_png "$tmp/new.png" || fail "the dangling link was replaced"
ln "$tmp/keep.png" "$tmp/other-name.png"
inode=$(stat -c %i "$tmp/keep.png")
"$preview" --size 12x12 --output "$tmp/keep.png" || fail "writing a file of two names"
[ "$(stat -c %i "$tmp/keep.png")" = "$inode" ] && cmp -s "$tmp/keep.png" "$tmp/other-name.png" ||
  fail "the file was split from its other name"
[ "$(od -An -tu1 -j16 -N8 "$tmp/other-name.png" | tr -s ' ')" = " 0 0 0 12 0 0 0 12" ] || fail "not rewritten"
# Rewritten with a smaller picture than it held: nothing of the old one after it.
"$preview" --size 300x300 --output "$tmp/keep.png" || fail "writing a file of two names"
"$preview" --size 12x12 --output "$tmp/keep.png" || fail "writing a file of two names"
"$preview" --size 12x12 --output "$tmp/alone.png" || fail "writing a new file"
cmp -s "$tmp/alone.png" "$tmp/other-name.png" || fail "a file of two names keeps bytes of a larger picture"
rm "$tmp/other-name.png"
# Owner and group kept where the caller may set them: two different
# numbers, so that neither can stand for the other.
if [ "$(id -u)" = 0 ]; then
  chown 1:2 "$tmp/keep.png"
  "$preview" --size 10x10 --output "$tmp/keep.png" || fail "rewriting another user's file"
  [ "$(stat -c %u:%g "$tmp/keep.png")" = 1:2 ] || fail "owner and group not kept: $(stat -c %u:%g "$tmp/keep.png")"
fi
# A file of several names on a file system too full for it (needs the right
# to mount one): room for the new picture beside it, where it is made, but
# not for copying it in as well. The room is asked for before the copy, so
# the old picture stays whole under every name.
mkdir "$tmp/small"
if mount -t tmpfs -o size=256k tmpfs "$tmp/small" 2>/dev/null; then
  at=(--time "2026-12-22 10:08:30" --countdown 42)
  "$preview" "${at[@]}" --size 10x10 --output "$tmp/small/two.png" || fail "writing on the small file system"
  ln "$tmp/small/two.png" "$tmp/small/second.png"
  cp "$tmp/small/two.png" "$tmp/two-before.png"
  "$preview" "${at[@]}" --size 800x600 --output "$tmp/big.png" || fail "writing the larger picture"
  pages=$((($(stat -c %s "$tmp/big.png") + 4095) / 4096))
  [ "$pages" -ge 3 ] || fail "the larger picture is too small for this case ($pages pages)"
  free=$(($(stat -f -c '%a' "$tmp/small") * $(stat -f -c '%S' "$tmp/small")))
  head -c $((free - (pages + 1) * 4096)) /dev/zero > "$tmp/small/filler"
  out=$("$preview" "${at[@]}" --size 800x600 --output "$tmp/small/two.png" 2>&1) && fail "a full file system took the picture"
  [ "$out" = "clock-preview: cannot write $tmp/small/two.png: No space left on device" ] || fail "message: $out"
  cmp -s "$tmp/two-before.png" "$tmp/small/second.png" || fail "a full file system left a file of two names changed"
  umount "$tmp/small"
else
  echo "no file system could be mounted: the full file system case was left out"
fi
# Where the file system has no unnamed files, the picture is written into a
# named one beside the target and renamed, and nothing is left behind.
"$refuse" o-tmpfile "$preview" --size 14x14 --output "$tmp/named.png" || fail "writing without O_TMPFILE"
[ "$(od -An -tu1 -j16 -N8 "$tmp/named.png" | tr -s ' ')" = " 0 0 0 14 0 0 0 14" ] || fail "not written without O_TMPFILE"
[ -z "$(find "$tmp" -name '.clock-preview-*')" ] || fail "a named temporary file was left"
if command -v strace >/dev/null; then
  # rename() is renameat or renameat2 on processors without the older call
  # (and so under an emulator for them).
  ASAN_OPTIONS=detect_leaks=0 strace -f -o "$tmp/tmpfile-trace" -e trace=openat,rename,renameat,renameat2 \
    "$refuse" o-tmpfile "$preview" --size 14x14 --output "$tmp/named.png" || fail "under strace"
  grep -q 'O_TMPFILE.*EOPNOTSUPP' "$tmp/tmpfile-trace" &&
    grep -Eq 'rename(at2?)?\((AT_FDCWD, )?".*/\.clock-preview-' "$tmp/tmpfile-trace" ||
    fail "the named temporary file was not used"
fi
# On disk before it takes the old file's name.
if command -v strace >/dev/null; then
  # LeakSanitizer cannot run under ptrace; the rest of a sanitized build can.
  ASAN_OPTIONS=detect_leaks=0 strace -f -o "$tmp/trace" -e trace=fsync,fdatasync,rename,renameat,renameat2 \
    "$preview" --size 10x10 --output "$tmp/keep.png" || fail "under strace"
  order=$(grep -oE '^[0-9]+ +(fsync|fdatasync|rename|renameat|renameat2)\(' "$tmp/trace" | awk '{print $2}' | tr -d '(' | tr '\n' ' ')
  case "$order" in
    fsync\ rename*|fdatasync\ rename*) ;;
    *) fail "the picture was not flushed before the rename: $order" ;;
  esac
fi
# Killed while it writes, it leaves nothing behind.
mkdir "$tmp/killed"
for delay in 0.5 1 1.5 2 3; do
  "$preview" --size 8192x8192 --output "$tmp/killed/big.png" 2>/dev/null &
  sleep "$delay"
  kill -9 $! 2>/dev/null
  wait $! 2>/dev/null
done
left=$(ls -A "$tmp/killed" | grep -v '^big\.png$' || true)
[ -z "$left" ] || fail "left behind after kill -9: $left"

# What is not a regular file is written in place and never removed: a FIFO,
# standard output, a device (a private copy of /dev/full's node).
mkfifo "$tmp/fifo"
timeout 10 cat "$tmp/fifo" >"$tmp/from-fifo" &
"$preview" --size 10x10 --output "$tmp/fifo" || fail "writing into a FIFO"
wait
[ -p "$tmp/fifo" ] && is_png "$tmp/from-fifo" || fail "the FIFO was not written in place"
"$preview" --size 10x10 --output /dev/stdout >"$tmp/stdout.png" || fail "writing to standard output"
is_png "$tmp/stdout.png" || fail "standard output got no PNG"
if [ -n "$full" ]; then
  out=$("$preview" --output /dev/stdout 2>&1 >"$full") && fail "a full standard output succeeded"
  [ "$out" = "clock-preview: cannot write /dev/stdout: No space left on device" ] || fail "message: $out"
  [ -L /dev/stdout ] || fail "/dev/stdout was removed"
  [ -c "$full" ] || fail "the device behind standard output was replaced"
  out=$("$preview" --output "$full" 2>&1) && fail "a full device succeeded"
  [ "$out" = "clock-preview: cannot write $full: No space left on device" ] || fail "message: $out"
  [ -c "$full" ] || fail "the device node was removed"
  "$preview" --help >"$full" 2>/dev/null && fail "--help into a full output succeeded"
else
  echo "no private device node could be made: the full-device cases were left out"
fi

# --help whose output cannot be written.
"$preview" --help >/dev/null || fail "--help"
"$preview" --help >&- 2>/dev/null && fail "--help into a closed output succeeded"

# Out of memory: a message and status 1, not an abort (not under
# AddressSanitizer, which cannot run with an address-space limit).
# The libraries listed whole first: grep -q would end the pipe early, and
# under pipefail ldd's SIGPIPE would read as "no".
# The limit must be the program's own: under qemu-user for a 32-bit
# processor the emulator reserves the guest's whole address space at its
# start, so a limit stops the emulator and never reaches the program.
if grep -q libasan <<<"$(ldd "$preview" 2>/dev/null || true)"; then
  :
elif ! (ulimit -v 600000; "$preview" --size 10x10 --output "$tmp/limited.png") >/dev/null 2>&1; then
  echo "the program cannot start under an address-space limit here: the out-of-memory case was left out"
else
  out=$(ulimit -v 600000; "$preview" --size 16384x16384 --output "$tmp/huge.png" 2>&1)
  status=$?
  [ $status -eq 1 ] || fail "out of memory gave status $status"
  [ "$out" = "clock-preview: not enough memory for a 16384x16384 picture" ] || fail "message: $out"
fi
echo "preview options: all cases pass"
