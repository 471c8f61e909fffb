#!/usr/bin/env bash
# Signs a Windows program or module in place with Authenticode (Debian's osslsigncode) and checks
# the signature: that it verifies against the certificate authorities given and that it is made
# with the certificate given. Run by scripts/windows-release.sh for the module, and by makensis
# (packaging/windows/Installer.nsi) for the uninstaller and the installer.
#   packaging/windows/sign-file.sh DESCRIPTION FILE
# DESCRIPTION is the program's name in the signature, which Windows shows when it asks whether the
# program may make changes. The signing material comes from the environment, as paths only: no
# secret is ever an argument of a command, where any user could read it (ps).
#   TARSEL_SIGNING_CERT and TARSEL_SIGNING_KEY   the certificate (PEM or DER, with the chain up to
#                                                its authority) and its private key, or
#   TARSEL_SIGNING_PKCS12                        a PKCS#12 file holding both
#   TARSEL_SIGNING_PASSWORD_FILE                 a file holding the key's password (if it has one)
#   TARSEL_SIGNING_TIMESTAMP_URL                 an RFC 3161 time-stamping service (optional), so
#                                                that signatures stay valid after the certificate
#   TARSEL_SIGNING_CA                            the authorities to verify against (default: the
#                                                system's, /etc/ssl/certs/ca-certificates.crt)
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: packaging/windows/sign-file.sh DESCRIPTION FILE" >&2
    exit 2
fi
description=$1
file=$2

cert=${TARSEL_SIGNING_CERT:-}
key=${TARSEL_SIGNING_KEY:-}
pkcs12=${TARSEL_SIGNING_PKCS12:-}
passwordFile=${TARSEL_SIGNING_PASSWORD_FILE:-}
authorities=${TARSEL_SIGNING_CA:-/etc/ssl/certs/ca-certificates.crt}

fail() { echo "sign-file.sh: $*" >&2; exit 1; }

for path in "$cert" "$key" "$pkcs12" "$passwordFile" "$authorities"; do
    [ -z "$path" ] || [ -r "$path" ] || fail "cannot read $path"
done

credentials=()
if [ -n "$pkcs12" ]; then
    credentials=(-pkcs12 "$pkcs12")
elif [ -n "$cert" ] && [ -n "$key" ]; then
    credentials=(-certs "$cert" -key "$key")
else
    fail "no certificate: set TARSEL_SIGNING_CERT and TARSEL_SIGNING_KEY, or TARSEL_SIGNING_PKCS12"
fi
if [ -n "$passwordFile" ]; then
    credentials+=(-readpass "$passwordFile")
fi

timestamp=()
if [ -n "${TARSEL_SIGNING_TIMESTAMP_URL:-}" ]; then
    timestamp=(-ts "$TARSEL_SIGNING_TIMESTAMP_URL")
fi

# The signing certificate's SHA-256, which the signature's leaf certificate must have: a file that
# verifies, but with another certificate, is not ours.
if [ -n "$pkcs12" ]; then
    passwordSource=pass:
    [ -z "$passwordFile" ] || passwordSource="file:$passwordFile"
    leaf=$(openssl pkcs12 -in "$pkcs12" -passin "$passwordSource" -nokeys -clcerts | openssl x509 -noout -fingerprint -sha256)
else
    form=PEM
    openssl x509 -in "$cert" -noout 2>/dev/null || form=DER
    leaf=$(openssl x509 -in "$cert" -inform "$form" -noout -fingerprint -sha256)
fi
leaf=${leaf#*=}
leaf=${leaf//:/}

# Signed beside the file, which is replaced only by a signature that verifies.
signed="$file.signed"
rm -f "$signed"
log=$(osslsigncode sign "${credentials[@]}" -h sha256 -n "$description" "${timestamp[@]}" -in "$file" -out "$signed" 2>&1) ||
    { rm -f "$signed"; fail "signing $file failed: $log"; }
log=$(osslsigncode verify -in "$signed" -CAfile "$authorities" -require-leaf-hash "sha256:$leaf" 2>&1) ||
    { rm -f "$signed"; fail "the signature of $file does not verify: $log"; }
mv "$signed" "$file"
echo "Signed and verified: $file ($description)"
