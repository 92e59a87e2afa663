#!/bin/bash
# A collection drawn by GNU parallel over ssh: each host takes one shard of the list, all write into a
# folder every host sees at the same path (NFS). Hosts are GNU parallel's --sshlogin list.
#   scripts/cluster/bsprender-parallel.sh LIST OUT HOST1,HOST2,... [BSPRENDER OPTION...]
set -eu
list=$1
out=$2
hosts=$3
shift 3
count=$(tr ',' '\n' <<<"$hosts" | grep -c .)
# GNU parallel exits with the number of shards that failed: 1 (levels refused) is a whole run too.
status=0
seq 0 $((count - 1)) | parallel --sshlogin "$hosts" -j1 --line-buffer \
  bsprender --batch "$list" -o "$out" --shard {}/"$count" "$@" || status=$?
bsprender --catalog "$out"
exit "$status"
