#!/usr/bin/env bash
# Each room of the tool includes only headers of the rooms below it (and its own): the include
# folders are all public, so nothing but this holds the arrows downward. A new room is one line
# of `order`, at its height.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Lowest first. Rooms of one line are side by side: neither may include the other.
order=(
  io
  core
  "rooms scenes simulation"
  convert
  batch
  cli
)
# Rooms outside tool/ and the rooms they may include.
declare -A beside=(
  [python/src]="io core rooms scenes simulation convert batch"
)

declare -A height=()
level=0
for line in "${order[@]}"; do
  for room in $line; do height[$room]=$level; done
  level=$((level + 1))
done

status=0
# Prints "file:line: room includes other" for every include of a room that is not below.
check_file() {
  local file=$1 allowed=$2
  local number=0 line included
  while IFS= read -r line; do
    number=$((number + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]] || continue
    included=${BASH_REMATCH[1]}
    [[ -v height[$included] ]] || continue
    if [[ " $allowed " != *" $included "* ]]; then
      echo "$file:$number: includes a header of '$included', which is not below it"
      status=1
    fi
  done <"$file"
}

for line in "${order[@]}"; do
  for room in $line; do
    [[ -d tool/$room ]] || continue
    allowed="$room"
    for other in "${!height[@]}"; do
      ((height[$other] < height[$room])) && allowed+=" $other"
    done
    while IFS= read -r -d '' file; do check_file "$file" "$allowed"; done \
      < <(find "tool/$room" \( -name '*.h' -o -name '*.cpp' \) -print0)
  done
done
# main.cpp stands above every room.
check_file tool/main.cpp "${!height[*]}"
for folder in "${!beside[@]}"; do
  while IFS= read -r -d '' file; do check_file "$file" "${beside[$folder]}"; done \
    < <(find "$folder" \( -name '*.h' -o -name '*.cpp' \) -print0)
done

if ((status == 0)); then echo "rooms: every include points downward"; fi
exit $status
