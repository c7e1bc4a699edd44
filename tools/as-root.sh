# Sourced by the install scripts: runs a command as root, through sudo where
# this is an ordinary user and sudo is there, and otherwise says what to do:
# the script's own command line (taken here, where $0 and $* are the
# script's), run as root.
as_root_command=$(printf '%q ' "$0" "$@")
as_root_command=${as_root_command% }
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "$(basename "$0"): this step needs root, and sudo is not installed." >&2
    echo "Run the same command as root (for example: su -c \"$as_root_command\" root), or install sudo" >&2
    echo "as root (apt-get install sudo; usermod -aG sudo $(id -un)) and log in again." >&2
    return 1
  fi
}
