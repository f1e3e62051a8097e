#!/usr/bin/env bash
# cpack -G DEB as the README says: the package holds exactly the installed layout, depends
# on the libraries the binaries need, marks the engine's packaged settings
# /etc/zeltophp/zeltophp.ini as a conffile, and lintian finds no error in it. It installs
# with dpkg -i into a fresh root (see below), a reinstall keeps an edit of the conffile,
# and the copy there starts from another working folder, finds its lists, shows no error
# box and makes the user's own engine settings file with its example.
root=$1 build=$2 probe=$3
source "$(dirname "$0")/common.sh"

# Into a folder of the test's own, so that a package in the build folder is left alone.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { tail -n 30 "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb="$scratch/out/zeltophp_2.0_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package named $(basename "$deb"): $(ls "$scratch/out")"

expected="etc/zeltophp/zeltophp.ini
usr/bin/zeltophp -> ../libexec/zeltophp/ZeltoPHP
usr/libexec/zeltophp/ZeltoPHP
usr/libexec/zeltophp/libzeltophp.so
usr/libexec/zeltophp/zeltophp-host
usr/libexec/zeltophp/zeltophp-run
usr/share/applications/com.example.ZeltoPHP.desktop
usr/share/doc/zeltophp/changelog.gz
usr/share/doc/zeltophp/copyright
usr/share/icons/hicolor/128x128/apps/zeltophp.png
usr/share/icons/hicolor/16x16/apps/zeltophp.png
usr/share/icons/hicolor/256x256/apps/zeltophp.png
usr/share/icons/hicolor/32x32/apps/zeltophp.png
usr/share/icons/hicolor/48x48/apps/zeltophp.png
usr/share/icons/hicolor/64x64/apps/zeltophp.png
usr/share/icons/hicolor/scalable/apps/zeltophp.svg
usr/share/man/man1/zeltophp.1.gz
usr/share/metainfo/com.example.ZeltoPHP.metainfo.xml
usr/share/zeltophp/consts.lst
usr/share/zeltophp/functions.lst
usr/share/zeltophp/vars.lst"
# Files and links only (folders end in "/"), without the leading "./".
contents=$(dpkg-deb -c "$deb")
listed=$(awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\.\//, ""); print }' <<<"$contents" | grep -v '/$' | sort)
[ "$listed" = "$expected" ] || { diff <(echo "$expected") <(echo "$listed") >&2 || true; fail "the package holds other files"; }
grep -q '^-rwxr-xr-x root/root .* \./usr/libexec/zeltophp/ZeltoPHP$' <<<"$contents" || fail "the program is not an executable of root's"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libphp8.2-embed qt6-translations-l10n libqt6widgets6 libqt6webenginewidgets6 libqscintilla2-qt6-15 libc6; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

[ "$(dpkg-deb -f "$deb" Suggests)" = php8.2-xdebug ] || fail "Suggests is not php8.2-xdebug: $(dpkg-deb -f "$deb" Suggests)"

command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh installs it)"
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
if grep -q '^E: ' "$scratch/lintian.log"; then cat "$scratch/lintian.log" >&2; fail "lintian found errors"; fi

# The packaged settings are a conffile, and the only one; they are the engine's sample.
grep -qE '^ +[0-9]+ bytes, +1 lines +conffiles( |$)' <<<"$(dpkg-deb -I "$deb")" || fail "dpkg-deb -I lists no conffiles"
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/zeltophp/zeltophp.ini ] ||
  fail "the conffiles are: $(dpkg-deb -I "$deb" conffiles)"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/zeltophp/zeltophp.ini | cmp -s - "$root/engine/zeltophp.ini" ||
  fail "/etc/zeltophp/zeltophp.ini is not engine/zeltophp.ini"

# The caches of the menu and the icon theme are brought up to date by the triggers of
# the packages that own them: the package itself needs no maintainer script.
control=$(dpkg-deb -I "$deb")
if grep -qE '^ +[0-9]+ bytes, +[0-9]+ lines +\*? *(preinst|postinst|prerm|postrm|config)( |$)' <<<"$control"; then
  fail "the package has maintainer scripts: $control"
fi

# A fresh root for dpkg --root: an empty tree with a dpkg database whose status is a
# machine's, so that dpkg checks the package's Depends against packages that are really
# installed (the libraries the copy below then runs with) while every file goes into the
# fresh root. With no maintainer scripts nothing has to run inside that root. The
# machine's own record of this package (installed, or removed and its conffile kept)
# is left out: it would make dpkg take the fresh root for an upgrade of that copy, and
# keep out a conffile that copy's administrator had deleted.
fresh_root() { # root admindir: a fresh root made from the dpkg database in admindir
  local root=$1 admindir=$2 list
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: zeltophp\n/' "$admindir/status" >"$root/var/lib/dpkg/status"
  : >"$root/var/lib/dpkg/available"
  # The file lists of the packages already there, for dpkg's check that no file is taken
  # from another package.
  for list in "$admindir"/info/*.list; do
    case ${list##*/} in zeltophp.list | zeltophp:*.list) continue ;; esac
    cp "$list" "$root/var/lib/dpkg/info/"
  done
}

# Installs the package into a fresh root made from admindir's database; checks that
# every file is there and that dpkg records the package and its conffile.
install_fresh() { # root admindir what
  local root=$1 file conffiles
  fresh_root "$root" "$2"
  dpkg --root="$root" --log=/dev/null --force-not-root -i "$deb" >"$root.log" 2>&1 ||
    { cat "$root.log" >&2; fail "dpkg -i into a fresh root ($3) failed"; }
  [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status}' zeltophp)" = "install ok installed" ] ||
    fail "the package is not installed in the fresh root ($3)"
  while read -r file; do
    [ -e "$root/${file%% -> *}" ] || fail "$file is not in the fresh root ($3)"
  done <<<"$expected"
  conffiles=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Conffiles}' zeltophp)
  grep -qE '^ /etc/zeltophp/zeltophp.ini [0-9a-f]{32}$' <<<"$conffiles" || fail "dpkg keeps no conffile ($3): $conffiles"
}

fresh="$scratch/root"
install_fresh "$fresh" /var/lib/dpkg "this machine"
# Whatever this machine has of the package: the fresh root just made stands for a
# machine where it is installed, then for one where it was removed but not purged.
install_fresh "$scratch/root-installed" "$fresh/var/lib/dpkg" "the package installed on the machine"
dpkg --root="$scratch/root-installed" --log=/dev/null --force-not-root -r zeltophp >"$scratch/dpkg-remove.log" 2>&1 ||
  { cat "$scratch/dpkg-remove.log" >&2; fail "dpkg -r in a fresh root failed"; }
[ "$(dpkg-query --admindir="$scratch/root-installed/var/lib/dpkg" -W -f '${Status}' zeltophp)" = "deinstall ok config-files" ] ||
  fail "dpkg -r did not leave the package removed with its conffile"
install_fresh "$scratch/root-removed" "$scratch/root-installed/var/lib/dpkg" "the package removed but not purged on the machine"

# The administrator's edit of the packaged settings survives a reinstall (dpkg keeps a
# changed conffile whose packaged version did not change, asking nothing).
echo "memory_limit = 256M ; edited" >>"$fresh/etc/zeltophp/zeltophp.ini"
dpkg --root="$fresh" --log=/dev/null --force-not-root -i "$deb" >"$scratch/dpkg-again.log" 2>&1 </dev/null ||
  { cat "$scratch/dpkg-again.log" >&2; fail "dpkg -i again failed"; }
grep -qx 'memory_limit = 256M ; edited' "$fresh/etc/zeltophp/zeltophp.ini" || fail "a reinstall dropped the edit of the conffile"

# The installed copy, stripped as packed, started from a folder that holds no lists;
# its program folder the user's own, as a root's would be: the settings still go to the
# configuration folder, never under the prefix.
give_to_user "$fresh/usr/libexec/zeltophp"
report="$reports/packaged"
run_probed "$scratch" "$report" "$fresh/usr/bin/zeltophp"
check_start "$report" "$fresh/usr/share/zeltophp"
[ -f "$user_home/config/zeltophp/ZeltoPHP.INI" ] || fail "the packaged copy kept no settings in the configuration folder"
[ -z "$(find "$fresh/usr" -name ZeltoPHP.INI)" ] || fail "the packaged copy wrote its settings under its prefix"
cmp -s "$user_home/config/zeltophp/zeltophp.ini" "$root/engine/zeltophp-user.ini" ||
  fail "the packaged copy did not make the user's engine settings file with its example"
[ -z "$(find "$fresh/usr" -name zeltophp.ini)" ] || fail "an engine settings file lies under the prefix"
echo "PASS: the package holds the layout, installs into a fresh root, and its copy starts"
