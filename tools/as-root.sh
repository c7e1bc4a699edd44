# Sourced by the install scripts: runs a command as root, through sudo where
# this is an ordinary user and sudo is there, and otherwise says what to do.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "$(basename "$0"): this step needs root, and sudo is not installed." >&2
    echo "Run the same command as root (for example: su -c '$0 $*' root), or install sudo" >&2
    echo "as root (apt-get install sudo; usermod -aG sudo $(id -un)) and log in again." >&2
    return 1
  fi
}
