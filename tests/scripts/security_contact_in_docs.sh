#!/usr/bin/env bash
# SECURITY.md and the deployment guide give the security contact of cmake/product.cmake, and no
# other address of the publisher's for security reports.
#   security_contact_in_docs.sh ROOT
set -euo pipefail
root=$1
contact=$(bash "$root/scripts/lib/product-value.sh" SECURITY_CONTACT)
[[ $contact == *@* ]] || { echo "FAIL: the security contact is not an address: $contact" >&2; exit 1; }
domain=${contact#*@}
status=0
for document in SECURITY.md docs/deploying-windows.md; do
  grep -qF "**$contact**" "$root/$document" ||
    { echo "FAIL: $document does not give the security contact $contact" >&2; status=1; }
  # Any other address at the publisher's domain in a document is a stale or second contact.
  others=$(grep -oE "[A-Za-z0-9._%+-]+@${domain//./\\.}" "$root/$document" | grep -vxF "$contact" | sort -u || true)
  [[ -z $others ]] || { echo "FAIL: $document names other addresses: $others" >&2; status=1; }
  grep -qi "placeholder" <(grep -iF "$contact" "$root/$document") &&
    { echo "FAIL: $document still calls the contact a placeholder" >&2; status=1; }
done
exit $status
