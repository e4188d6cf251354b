#!/bin/sh
# Wireshark's BACnet dissector finds in our datagrams the addresses ktohost
# gives the devices: a Forwarded-NPDU's origin (bvlc.fwd_ip, bvlc.fwd_port),
# a routed I-Am's SNET/SADR (bacnet.snet, bacnet.sadr_mstp) and our request's
# DNET/DADR to that device (bacnet.dnet, bacnet.dadr_mstp).
# Usage: wireshark_decodes_topology.sh BACNET_TOPOLOGY_DUMP WORK_DIR
set -eu
dump_tool=$1
work=$2
mkdir -p "$work"

"$dump_tool" "$work/addresses.txt" > "$work/topology.txt"
text2pcap -q -4 127.0.0.1,127.0.0.1 -u 47808,47808 "$work/topology.txt" "$work/topology.pcap"
tshark -r "$work/topology.pcap" -V > "$work/decode.txt"
tshark -r "$work/topology.pcap" -T fields -E separator=';' \
  -e bvlc.function -e bvlc.fwd_ip -e bvlc.fwd_port -e bacnet.snet -e bacnet.sadr_mstp \
  -e bacnet.dnet -e bacnet.dadr_mstp -e bacnet.hopc > "$work/fields.txt"
cat "$work/addresses.txt" "$work/fields.txt"

fail() {
  echo "wireshark_decodes_topology: FAILED: $1 (full decode in $work/decode.txt)"
  exit 1
}
[ "$(wc -l < "$work/fields.txt")" -eq 3 ] || fail "expected three BACnet packets"
forwarded=$(sed -n 1p "$work/addresses.txt")  # HOST:PORT
routed=$(sed -n 2p "$work/addresses.txt")     # HOST:PORT/NET:MAC
requested=$(sed -n 3p "$work/addresses.txt")
[ "$routed" = "$requested" ] || fail "the request went to $requested, not $routed"
case "$routed" in */*:*) ;; *) fail "the routed device has no network: $routed" ;; esac

# The MAC as the dissector prints a one-octet MS/TP address: a decimal number.
net=${routed#*/}; net=${net%%:*}
mac=$((0x${routed##*:}))
sed -n 1p "$work/fields.txt" | grep -qx "0x04;${forwarded%:*};${forwarded##*:};;;;;" ||
  fail "Forwarded-NPDU origin is not $forwarded"
sed -n 2p "$work/fields.txt" | grep -qx "0x0a;;;$net;$mac;;;" || fail "SNET/SADR are not $net/$mac"
sed -n 3p "$work/fields.txt" | grep -qx "0x0a;;;;;$net;$mac;255" || fail "DNET/DADR are not $net/$mac, hop count 255"
grep -qi 'malformed' "$work/decode.txt" && fail "the dissector found a malformed packet"
echo "wireshark_decodes_topology: passed"
