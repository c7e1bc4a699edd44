#!/usr/bin/env bash
# Usage: preview-cli.sh CLOCK_PREVIEW
# The preview writes a PNG of the asked size; bad options give a usage
# message and status 2 and write nothing; a failed write names the file and
# the reason, exits 1, and never destroys what was there.
set -uo pipefail
preview=$1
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
# A file of several names is replaced under the name given; its other
# names keep the picture they had.
cp "$tmp/keep.png" "$tmp/before-links.png"
ln "$tmp/keep.png" "$tmp/other-name.png"
"$preview" --size 12x12 --output "$tmp/keep.png" || fail "writing a file of two names"
[ "$(od -An -tu1 -j16 -N8 "$tmp/keep.png" | tr -s ' ')" = " 0 0 0 12 0 0 0 12" ] || fail "not rewritten"
cmp -s "$tmp/before-links.png" "$tmp/other-name.png" || fail "the other name's picture changed"
rm "$tmp/other-name.png" "$tmp/before-links.png"
# A full file system (needs the right to mount one): the true reason, the
# old picture whole and nothing left beside it.
mkdir "$tmp/small"
if mount -t tmpfs -o size=256k tmpfs "$tmp/small" 2>/dev/null; then
  at=(--time "2026-12-22 10:08:30" --countdown 42)
  "$preview" "${at[@]}" --size 10x10 --output "$tmp/small/old.png" || fail "writing on the small file system"
  cp "$tmp/small/old.png" "$tmp/old-before.png"
  head -c $(($(stat -f -c '%a' "$tmp/small") * $(stat -f -c '%S' "$tmp/small") - 8192)) /dev/zero > "$tmp/small/filler"
  out=$("$preview" "${at[@]}" --size 800x600 --output "$tmp/small/old.png" 2>&1) && fail "a full file system took the picture"
  [ "$out" = "clock-preview: cannot write $tmp/small/old.png: No space left on device" ] || fail "message: $out"
  cmp -s "$tmp/old-before.png" "$tmp/small/old.png" || fail "a full file system changed the old picture"
  [ -z "$(find "$tmp/small" -name '.clock-preview-*')" ] || fail "a half-written file was left"
  umount "$tmp/small"
else
  echo "no file system could be mounted: the full file system case was left out"
fi
# Where no new file can be made beside it, the message says why: a file
# that exists but may not be written, a folder that takes no new files.
"$preview" --output /proc/version 2>"$tmp/err" && fail "/proc/version was written"
case "$(cat "$tmp/err")" in
  "clock-preview: cannot write /proc/version: Permission denied" | \
    "clock-preview: cannot write /proc/version: No such file or directory (no new file can be made in /proc/)") ;;
  *) fail "message: $(cat "$tmp/err")" ;;
esac
# Without /proc (a chroot, a build sandbox; needs the right to unmount it
# in a namespace of its own), a new file is written all the same. Not under
# the sanitizers, whose runtime reads its options and its threads there.
# The libraries listed whole first: grep -q would end the pipe early, and
# under pipefail ldd's SIGPIPE would read as "no".
sanitized=false
! grep -q libasan <<<"$(ldd "$preview" 2>/dev/null || true)" || sanitized=true
if $sanitized; then
  echo "the sanitizers need /proc: the case without it was left out"
elif unshare --mount --propagation private sh -c 'umount -l /proc' 2>/dev/null; then
  unshare --mount --propagation private sh -c "umount -l /proc && '$preview' --size 16x16 --output '$tmp/no-proc.png'" ||
    fail "no file written without /proc"
  [ "$(od -An -tu1 -j16 -N8 "$tmp/no-proc.png" | tr -s ' ')" = " 0 0 0 16 0 0 0 16" ] || fail "not written without /proc"
else
  echo "/proc cannot be unmounted here: the case without it was left out"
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
# Stopped while it writes (Ctrl-C, SIGTERM, a hang-up), it leaves nothing behind.
mkdir "$tmp/killed"
for signal in INT TERM HUP; do
  for delay in 0.2 1.5; do
    "$preview" --size 16384x16384 --output "$tmp/killed/big.png" 2>/dev/null &
    sleep "$delay"
    kill -"$signal" $! 2>/dev/null
    wait $! 2>/dev/null
  done
done
left=$(ls -A "$tmp/killed" | grep -v '^big\.png$' || true)
[ -z "$left" ] || fail "left behind after a stop: $left"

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

# Any size it takes is drawn a band of rows at a time: the largest in the
# memory of a band, under a limit far below its 1 GiB of pixels (not under
# AddressSanitizer, which cannot run with an address-space limit; 2048 rows
# of it under an emulator, where the whole would take minutes, and are
# still more pixels than the limit). The limit must be the program's own: under qemu-user for a 32-bit
# processor the emulator reserves the guest's whole address space at its
# start, so a limit stops the emulator and never reaches the program.
if $sanitized; then
  :
elif ! (ulimit -v 100000; "$preview" --size 10x10 --output "$tmp/limited.png") >/dev/null 2>&1; then
  echo "the program cannot start under an address-space limit here: the band case was left out"
else
  size=16384x16384
  [ "$(head -c 2 "$preview")" != "#!" ] || size=16384x2048  # started through an emulator
  (ulimit -v 100000; "$preview" --size $size --output /dev/null) || fail "a $size picture needed more than 100 MB"
fi
echo "preview options: all cases pass"
