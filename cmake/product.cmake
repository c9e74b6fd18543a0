# The product's identity, defined here once. The top-level project() takes its version from here;
# quelmor.exe's version block, quelmor-tool and the development bank, the installer (its version
# resource, the uninstall entry, the Start-menu shortcut) and the release manifest read these.
# scripts/lib/product-value.sh reads them for the shell scripts.
#
# The publisher and the product name also name the protected key file's folder on Windows
# (%APPDATA%\<publisher>\<product>): changing either moves existing keys.
set(QUELMOR_PRODUCT_VERSION 1.1.0)
set(QUELMOR_PRODUCT_NAME quelmor)
set(QUELMOR_PUBLISHER Norvane)
# The copyright line of every PE file's version block and of the installer: the project is
# Apache-2.0, so no "all rights reserved".
set(QUELMOR_COPYRIGHT "Copyright (C) 2026 Norvane. Licensed under the Apache License, Version 2.0.")
# Where a recipient asks for the corresponding source of the third-party libraries the program
# ships (the written offer in THIRD-PARTY-NOTICES.txt): a postal or e-mail address, no spaces.
set(QUELMOR_PUBLISHER_CONTACT opensource@norvane.example)
# Where vulnerabilities are reported (SECURITY.md and docs/deploying-windows.md give it; the
# security_contact_in_docs test holds them to this value).
set(QUELMOR_SECURITY_CONTACT security@norvane.example)
