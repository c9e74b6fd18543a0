#!/usr/bin/env bash
# Copies the assets that quelmor-devbank made (DATA_DIR/assets) into the program's asset
# directory DEST_DIR: .env, assets/info.txt and assets/cert/cert.pem. Other files in DEST_DIR
# (pictures) are left alone.
#   bash scripts/devbank-install-assets.sh DATA_DIR DEST_DIR
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 DATA_DIR DEST_DIR" >&2
  exit 2
fi
data_dir=$1
dest_dir=$2
src="$data_dir/assets"

for key in .env assets/info.txt assets/cert/cert.pem; do
  if [[ ! -r "$src/$key" ]]; then
    echo "$0: $src/$key is missing; start quelmor-devbank --data $data_dir once first" >&2
    exit 1
  fi
done

install -D -m 0644 "$src/.env" "$dest_dir/.env"
install -D -m 0600 "$src/assets/info.txt" "$dest_dir/assets/info.txt"
install -D -m 0644 "$src/assets/cert/cert.pem" "$dest_dir/assets/cert/cert.pem"
echo "installed the development bank's assets in $dest_dir"
