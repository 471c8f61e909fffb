#!/usr/bin/env bash
# The release's signing, with a throwaway self-signed certificate whose key has a password: the
# module, the uninstaller and the installer that scripts/windows-release.sh makes must verify with
# it, the password must appear in no log and on no command line, a signature checked against
# another certificate must fail, and the signed installer must install and uninstall under Wine.
# Run by tests/wine/run-tests.sh (with its Wine prefix) after the cross build.
#   tests/wine/check-signing.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh osslsigncode openssl

work="$PWD/build-windows/signing"
rm -rf "$work"
mkdir -p "$work/bin"

fail() { echo "check-signing: $*" >&2; exit 1; }

# The certificate, valid for a day, for code signing only; the password is read from a file.
throwaway()  # name
{
    openssl rand -hex 16 > "$work/$1-password.txt"
    openssl req -x509 -newkey rsa:2048 -sha256 -days 1 -subj "/CN=Vorn Audio test signing ($1)" \
        -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=critical,digitalSignature" \
        -keyout "$work/$1-key.pem" -passout "file:$work/$1-password.txt" -out "$work/$1-cert.pem" 2>/dev/null
}
throwaway ours
throwaway other
password=$(cat "$work/ours-password.txt")

# Every command line osslsigncode gets, as ps would show it.
cat > "$work/bin/osslsigncode" <<SHIM
#!/bin/sh
printf '%s\n' "\$*" >> "$work/osslsigncode-command-lines.txt"
exec /usr/bin/osslsigncode "\$@"
SHIM
chmod +x "$work/bin/osslsigncode"

export TARSEL_SIGNING_CERT="$work/ours-cert.pem" TARSEL_SIGNING_KEY="$work/ours-key.pem"
export TARSEL_SIGNING_PASSWORD_FILE="$work/ours-password.txt" TARSEL_SIGNING_CA="$work/ours-cert.pem"
PATH="$work/bin:$PATH" scripts/windows-release.sh "$work/release" > "$work/release.log" 2>&1 ||
    { cat "$work/release.log"; fail "the signed release failed"; }
cat "$work/release.log"

grep -qF "$password" "$work/release.log" && fail "the key's password is in the release's output"
[ -s "$work/osslsigncode-command-lines.txt" ] || fail "osslsigncode was not run"
grep -qF "$password" "$work/osslsigncode-command-lines.txt" && fail "the key's password is on osslsigncode's command line"

module="$work/release/Vorn Tarsel Opto.vst3/Contents/x86_64-win/Vorn Tarsel Opto.vst3"
installer="$work/release/Vorn Tarsel Opto Setup.exe"
verify()  # file certificate
{
    osslsigncode verify -in "$1" -CAfile "$2" > "$work/verify.log" 2>&1
}
for file in "$module" "$installer"; do
    verify "$file" "$work/ours-cert.pem" || { cat "$work/verify.log"; fail "$file does not verify"; }
    verify "$file" "$work/other-cert.pem" && fail "$file verifies with another certificate"
done

# The signing step itself refuses a signature it cannot check against the authorities given (and
# leaves the file as it was).
cp "build-windows/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3/Contents/x86_64-win/Vorn Tarsel Opto.vst3" "$work/unchecked.vst3"
cp "$work/unchecked.vst3" "$work/refused.vst3"
TARSEL_SIGNING_CA="$work/other-cert.pem" packaging/windows/sign-file.sh "Vorn Tarsel Opto" "$work/refused.vst3" > /dev/null 2>&1 &&
    fail "sign-file.sh accepted a signature that does not verify"
cmp -s "$work/refused.vst3" "$work/unchecked.vst3" || fail "sign-file.sh changed a file whose signature does not verify"

# A PKCS#12 file with the certificate and the key instead (its password read from the same file:
# openssl takes the two lines as the key's and the new file's).
cat "$work/ours-password.txt" "$work/ours-password.txt" > "$work/ours-passwords.txt"
openssl pkcs12 -export -inkey "$work/ours-key.pem" -in "$work/ours-cert.pem" -passin "file:$work/ours-passwords.txt" \
    -passout "file:$work/ours-passwords.txt" -out "$work/ours.p12"
cp "$work/unchecked.vst3" "$work/pkcs12.vst3"
env -u TARSEL_SIGNING_CERT -u TARSEL_SIGNING_KEY TARSEL_SIGNING_PKCS12="$work/ours.p12" \
    packaging/windows/sign-file.sh "Vorn Tarsel Opto" "$work/pkcs12.vst3" > /dev/null || fail "signing with a PKCS#12 file failed"
verify "$work/pkcs12.vst3" "$work/ours-cert.pem" || { cat "$work/verify.log"; fail "the file signed with a PKCS#12 file does not verify"; }

# The signed installer installs the signed module and a signed uninstaller that works.
programs="$WINEPREFIX/drive_c/Program Files"
wine "$installer" /S || fail "the signed installer ended with status $?"
cmp -s "$module" "$programs/Common Files/VST3/Vorn Tarsel Opto.vst3/Contents/x86_64-win/Vorn Tarsel Opto.vst3" ||
    fail "the installed module is not the signed one"
uninstaller="$programs/Vorn Audio/Vorn Tarsel Opto/Uninstall Vorn Tarsel Opto.exe"
verify "$uninstaller" "$work/ours-cert.pem" || { cat "$work/verify.log"; fail "the installed uninstaller does not verify"; }
# Its _?= folder unquoted, as the entry's QuietUninstallString has it (wine joins its arguments with spaces).
wine "C:\\Program Files\\Vorn Audio\\Vorn Tarsel Opto\\Uninstall Vorn Tarsel Opto.exe" /S _?=C:\\Program Files\\Vorn Audio\\Vorn Tarsel Opto ||
    fail "the signed uninstaller ended with status $?"
[ ! -e "$programs/Common Files/VST3/Vorn Tarsel Opto.vst3" ] || fail "the signed uninstaller left the bundle"

# Without a certificate the release is made unsigned, and says so.
env -u TARSEL_SIGNING_CERT -u TARSEL_SIGNING_KEY -u TARSEL_SIGNING_PASSWORD_FILE -u TARSEL_SIGNING_CA \
    scripts/windows-release.sh "$work/unsigned" > "$work/unsigned.log" 2>&1 || { cat "$work/unsigned.log"; fail "the unsigned release failed"; }
grep -q "not signed" "$work/unsigned.log" || fail "the unsigned release does not say that it is not signed"
verify "$work/unsigned/Vorn Tarsel Opto Setup.exe" "$work/ours-cert.pem" && fail "the unsigned installer has a signature"

echo "Signing: the module, the uninstaller and the installer verify with the release's certificate"
