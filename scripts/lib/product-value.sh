#!/usr/bin/env bash
# Prints one value of cmake/product.cmake (the product's identity, defined once there):
#   product-value.sh VERSION | NAME | PUBLISHER | COPYRIGHT | CONTACT | SECURITY_CONTACT
set -euo pipefail
file="$(cd "$(dirname "$0")/../.." && pwd)/cmake/product.cmake"
case ${1:-} in
  VERSION) variable=QUELMOR_PRODUCT_VERSION ;;
  NAME) variable=QUELMOR_PRODUCT_NAME ;;
  PUBLISHER) variable=QUELMOR_PUBLISHER ;;
  COPYRIGHT) variable=QUELMOR_COPYRIGHT ;;
  CONTACT) variable=QUELMOR_PUBLISHER_CONTACT ;;
  SECURITY_CONTACT) variable=QUELMOR_SECURITY_CONTACT ;;
  *) echo "usage: product-value.sh VERSION|NAME|PUBLISHER|COPYRIGHT|CONTACT|SECURITY_CONTACT" >&2; exit 2 ;;
esac
# A plain value, or a quoted one without quotes or variables inside.
value=$(sed -n -e "s/^set($variable \([^ )\"]*\))\$/\1/p" -e "s/^set($variable \"\([^\"\$]*\)\")\$/\1/p" "$file")
[[ -n $value ]] || { echo "product-value.sh: no $variable in $file" >&2; exit 1; }
echo "$value"
