#!/usr/bin/env bash
# tavisk-report clean on a report of the tool that holds planted names: a host
# name set for the run, accounts made for the test, files with addresses,
# secrets and a private key. No planted item may survive, the map holds them,
# figures stay, and one map keeps the aliases of two runs.
source "$(dirname "$0")/../lib.sh"
READER=$TAVISK_REPORT_EXE

if [ "$(id -u)" != 0 ] || ! unshare -u true 2>/dev/null; then
  echo "SKIP: needs root for accounts and a host name of its own" >&2
  exit 77
fi
suffix=$RANDOM
host=tavplanted$suffix
accounts=(tcla$suffix tclb$suffix)
for account in "${accounts[@]}"; do useradd -m -s /usr/sbin/nologin "$account"; done
trap 'for account in "${accounts[@]}"; do userdel -r "$account" 2>/dev/null; done; rm -rf "$WORK"' EXIT

# Completeness on a report built for it: every planted item in every section and spelling.
{
  printf '<?xml version="1.0"?>\r\r\n<computer hostname="PLANTHOST" username="PLANTCORP\\plantuser" date="1430395200">\r\n<registry>\r\n'
  printf '<key name="HKEY_LOCAL_MACHINE\\SOFTWARE\\Winlogon\\DefaultPassword" type="String">Plant-Pass-1</key>\r\n'
  printf '<key name="HKEY_LOCAL_MACHINE\\SOFTWARE\\planthost\\Server" type="MultiString">\\\\PLANTHOST\\share\r\n10.20.30.40\r\nfe80::1234:5678</key>\r\n'
  printf '<key name="HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\DisplayVersion" type="String">10.0.19041.1</key>\r\n</registry>\r\n<file>\r\n'
  printf '<filecontent name="C:\\Users\\plantuser\\app.log" noparse="TRUE">\r\nPlantHost.plantcorp.example db01.PLANTCORP.EXAMPLE mail plantuser@plantcorp.example\r\n'
  printf 'mac 00:0c:29:aa:bb:cc 000C.29AA.BBCD token: Plant-Token-2 {"client_secret": "Plant-Secret-3"} PlantKeyword\r\n'
  printf -- '-----BEGIN OPENSSH PRIVATE KEY-----\r\nPlantKeyBody4\r\n-----END OPENSSH PRIVATE KEY-----\r\n</filecontent>\r\n'
  printf '<properties name="/home/plantlocal/app.exe">1430395200|1430395100|1024|10.0.19041.1|6.1.7601.17514</properties>\r\n</file>\r\n'
  printf '<directory name="C:\\Users\\plantuser\\Documents">1430395200|1430395100</directory>\r\n'
  printf '<system uptime="86400000" processes="112">\r\n<disk>/home/plantlocal|1.50|9.75</disk>\r\n<os>PlantKeyword Linux|64en-US</os>\r\n'
  printf '<localuser name="plantlocal">user</localuser>\r\n<localuser name="Administrator">administrator</localuser>\r\n'
  printf '<user name="PLANTCORP\\plantuser">Domain Users|plantlocal|</user>\r\n</system>\r\n'
  printf '<service name="plantsvc">Dienst auf PLANTHOST|own process|running|plantsvc@plantcorp.example|automatic</service>\r\n'
  printf '<service name="Spooler">Druck|own process|running|LocalSystem|automatic</service>\r\n</computer>'
} >planted.xml
run_tool "$READER" clean planted.xml -o planted-clean.xml --map planted-map.json --keyword plantkeyword
expect_eq "$STATUS:$ERR" "0:" "completeness: clean done"
expect_eq "$(grep -aoi -e 'plant[a-z0-9-]*' -e '10\.20\.30' -e 'fe80' -e '0c:29' -e '0c29' planted-clean.xml | sort -u | tr '\n' ' ')" "" \
  "completeness: no planted item survives"
expect_eq "$(python3 -c '
import json
m = json.load(open("planted-map.json"))
print(" ".join(sorted(k for kind in m.values() for k in kind)))')" \
  "00:0c:29:aa:bb:cc 00:0c:29:aa:bb:cd 10.20.30 db01 fe80:0:0:0 plantcorp plantcorp.example planthost plantkeyword plantlocal plantsvc plantuser" \
  "completeness: every planted item is in the map, no secret"
expect_eq "$(grep -ao -e '[0-9.]*|[0-9.]*|[0-9.]*|[0-9.]*|[0-9.]*<' -e '>[0-9.]*</key' -e '[0-9.]*|[0-9.]*</disk' -e 'date="[0-9]*"' \
  -e 'Administrator' -e 'LocalSystem' planted-clean.xml | tr '\n' ' ')" \
  'date="1430395200" >10.0.19041.1</key 1430395200|1430395100|1024|10.0.19041.1|6.1.7601.17514< 1.50|9.75</disk Administrator LocalSystem ' \
  "completeness: versions, times, sizes and well-known accounts stay"

home=/home/${accounts[0]}
cat >"$home/app.conf" <<CONF
server=$host.corp-planted.example peer 192.168.40.7 and 192.168.40.8
mac 00:1B:2C:3D:4E:5F, v6 2001:db8:40:7::1
run as CORP-PLANTED\\${accounts[1]} for AcmePlanted
password=hunter2planted
-----BEGIN RSA PRIVATE KEY-----
MIIBplantedkeybody
-----END RSA PRIVATE KEY-----
CONF
cat >all.xml <<CONF
<config>
  <File>
    <getFile>$home/app.conf</getFile>
  </File>
  <Directory>
    <getDirectoriesAndFilesRecursively>$home</getDirectoriesAndFilesRecursively>
  </Directory>
  <System>
    <getSystem>ALL</getSystem>
    <getUser>$host\\${accounts[1]}</getUser>
  </System>
</config>
CONF
collect() { run_tool unshare -u bash -c 'hostname "$0" && exec "$@"' "$host" "$TAVISK_EXE" /source "$WORK/all.xml" /dest "$1"; }
collect "$WORK/r1.tavisk"
expect_eq "$STATUS" 0 "report with planted names: written"
7zz e -so r1.tavisk >r1.xml 2>/dev/null
expect_contains "$(sed -n 2p r1.xml)" "hostname=\"$host\"" "the run has the planted host name"

run_tool "$READER" clean r1.tavisk -o c1.tavisk --map map.json --domain corp-planted.example --keyword acmeplanted
expect_eq "$STATUS:$ERR" "0:" "clean: done"
7zz e -so c1.tavisk >c1.xml 2>/dev/null
planted=("$host" "${accounts[@]}" corp-planted 192.168.40 00:1b:2c:3d:4e:5f 00-1b-2c 2001:db8:40 AcmePlanted hunter2planted MIIBplanted)
for item in "${planted[@]}"; do
  checks=$((checks + 1))
  if grep -aqiF "$item" c1.xml || 7zz l c1.tavisk | grep -qiF "$item"; then fail "clean: '$item' survives"; fi
done
expect_eq "$(stat -c %a map.json)" 600 "the map is the owner's only"
expect_eq "$(python3 -c '
import json, sys
m = json.load(open("map.json"))
known = " ".join(k for kind in m.values() for k in kind)
print(" ".join(i for i in sys.argv[1:] if i.lower() not in known))' "$host" "${accounts[@]}" corp-planted.example 192.168.40 00:1b:2c:3d:4e:5f acmeplanted)" \
  "" "every planted item is in the map"
checks=$((checks + 1))
grep -q hunter2planted map.json && fail "a secret went into the map"
expect_eq "$(grep -o ' date="[0-9]*"' c1.xml)" "$(grep -o ' date="[0-9]*"' r1.xml)" "the date stays"
expect_eq "$(grep -c '<localuser name="root">' c1.xml)" 1 "a well-known account keeps its name"
expect_eq "$(grep -o 'type="[^"]*">[0-9|]*<' c1.xml | head -3)" "$(grep -o 'type="[^"]*">[0-9|]*<' r1.xml | head -3)" "figures stay"
run_tool "$READER" show c1.tavisk
expect_eq "$STATUS" 0 "show reads the cleaned archive"

# A second run with a changed file, cleaned with the same map: the same aliases, only the change differs.
echo "one more line from 192.168.40.9" >>"$home/app.conf"
collect "$WORK/r2.tavisk"
run_tool "$READER" clean r2.tavisk -o c2.tavisk --map map.json --domain corp-planted.example --keyword acmeplanted
expect_eq "$STATUS" 0 "clean of the second run: done"
7zz e -so c2.tavisk >c2.xml 2>/dev/null
expect_eq "$(sed -n 2p c2.xml | sed 's/ date="[0-9]*"//')" "$(sed -n 2p c1.xml | sed 's/ date="[0-9]*"//')" "one map, the same aliases"
run_tool "$READER" diff c1.tavisk c2.tavisk
expect_eq "$STATUS" 1 "diff of the cleaned reports: a difference"
expect_eq "$(printf '%s\n' "$OUT" | grep -c "^geaendert file filecontent /home/user0/app.conf: ")" 1 "diff: the changed file"
expect_eq "$(printf '%s\n' "$OUT" | grep -v -e "^geaendert file [a-z]* /home/user0/app.conf: " -e '^$')" \
  "2 Unterschiede" "diff: nothing but the changed file's contents and listing"

# Nothing is written on failure, over what exists, or through a link in the map's place.
cp map.json map.before
head -c 300 r1.tavisk >cut.tavisk
run_tool "$READER" clean cut.tavisk -o c3.tavisk --map map.json --keyword newword
expect_eq "$STATUS:$(ls c3.tavisk 2>/dev/null)" "2:" "clean of a damaged archive: fails, writes nothing"
expect_file_bytes map.json map.before "a failed clean leaves the map as it was"
run_tool "$READER" clean r1.tavisk -o c1.tavisk --map map.json
expect_contains "$STATUS:$ERR" "2:" "an existing copy is not overwritten"
ln -s map.json link.json
run_tool "$READER" clean r1.tavisk -o c4.tavisk --map link.json
expect_contains "$STATUS:$ERR" "2:tavisk-report: link.json: ist ein Verweis" "a link in the map's place is refused"
expect_file_bytes map.json map.before "the map behind the link is untouched"

run_tool "$READER" clean r1.tavisk --list --map map.json
expect_eq "$STATUS" 0 "--list: done"
expect_contains "$OUT" "hosts      1
  $host -> host0" "--list: per kind, with the first items"
expect_eq "$(ls c4.tavisk 2>/dev/null)" "" "--list writes nothing"

# The cleaned text reaches the engine alone: a clean creates the archive's file and the map's, no copy of the text.
if command -v strace >/dev/null; then
  # The leak check traces the process itself, which it cannot under strace.
  traced() {
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
      run_tool strace -f -qq -e trace=openat,unlinkat -o "$WORK/trace" "$READER" clean r1.tavisk -o "$1" --map "$2"
  }
  traced c5.tavisk map.json
  expect_eq "$STATUS:$(grep -c O_CREAT "$WORK/trace")" "0:2" "clean creates only the archive and the map"
  # Both passes read the input through one handle: a file swapped in between them is never read.
  expect_eq "$(grep -c '"r1.tavisk"' "$WORK/trace")" 1 "clean opens its input once"
  # A new map knows no account: the file names one that only the system section after it reveals, so
  # the single pass gives up, and the archive it began is removed before the two passes write theirs.
  traced c6.tavisk new-map.json
  expect_eq "$STATUS:$(grep -c -e O_CREAT -e unlinkat "$WORK/trace"):$(ls tavisk-* 2>/dev/null)" "0:4:" \
    "clean after a late lesson: the begun archive removed"
  7zz e -so c6.tavisk >c6.xml 2>/dev/null
  expect_eq "$(grep -aciF "${accounts[1]}" c6.xml)" 0 "clean after a late lesson: the account masked before the section that revealed it"
fi
finish
