# Sourced by the install scripts: runs a command as root, through sudo where
# this is an ordinary user whom sudo lets in, and otherwise says what to do:
# the script's own command line (taken here, where $0 and $* are the
# script's), or the one the script sets in as_root_command, run as root, and
# what then (as_root_then). Where root cannot be had it returns 77, so that
# a caller can tell that from the command's own failure.
as_root_command=$(printf '%q ' "$0" "$@")
as_root_command=${as_root_command% }
as_root_then="Then run the same line again as yourself."
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
    return
  fi
  local why hint
  if command -v sudo >/dev/null 2>&1; then
    # sudo's own check first (asking for the password where it needs one),
    # so that a user it refuses gets the advice rather than a failed step.
    if sudo -v; then
      sudo "$@"
      return
    fi
    why="sudo did not let $(id -un) in"
    hint="Or have root let you use sudo (usermod -aG sudo $(id -un)) and log in again."
  else
    why="sudo is not installed"
    hint="Or install sudo as root (apt-get install sudo; usermod -aG sudo $(id -un)) and log in again."
  fi
  echo "$(basename "$0"): this step needs root, and $why." >&2
  echo "Run this as root: su -c \"$as_root_command\" root" >&2
  echo "$as_root_then $hint" >&2
  return 77
}
