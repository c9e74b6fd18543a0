#!/usr/bin/env bash
# Prints one value of cmake/product.cmake (the product's identity, defined once there):
#   product-value.sh VERSION | NAME | PUBLISHER | CONTACT
set -euo pipefail
file="$(cd "$(dirname "$0")/../.." && pwd)/cmake/product.cmake"
case ${1:-} in
  VERSION) variable=QUELMOR_PRODUCT_VERSION ;;
  NAME) variable=QUELMOR_PRODUCT_NAME ;;
  PUBLISHER) variable=QUELMOR_PUBLISHER ;;
  CONTACT) variable=QUELMOR_PUBLISHER_CONTACT ;;
  *) echo "usage: product-value.sh VERSION|NAME|PUBLISHER|CONTACT" >&2; exit 2 ;;
esac
value=$(sed -n "s/^set($variable \([^ )]*\))\$/\1/p" "$file")
[[ -n $value ]] || { echo "product-value.sh: no $variable in $file" >&2; exit 1; }
echo "$value"
