// A pool of simulated rooms: DIR/room-00001.wav ... (32-bit float WAV, one channel a
// microphone) and DIR/rooms.tsv, the list of them as a room set.
#ifndef TIVORNA_SIMULATION_ROOM_POOL_H
#define TIVORNA_SIMULATION_ROOM_POOL_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simulation/room_draw.h"

namespace tivorna {

struct pool_request {
  room_ranges ranges;
  std::uint64_t seed = 0;
  int count = 0;  // rooms 1 .. count
  std::string directory;
  int jobs = 1;     // rooms simulated at once
  int threads = 1;  // threads each room's simulation may use
  int shard = 1;    // this process takes the rooms k with (k - 1) mod shards = shard - 1
  int shards = 1;
  // Further columns of each room's line, tab-separated and without a leading tab, made from the
  // response as its file holds it (every sample rounded to a float); their names, tab-separated,
  // for the header. None where further_columns is empty.
  std::function<std::string(const shoebox_response&)> further_columns;
  std::string further_header;
};

struct pool_outcome {
  std::optional<simulation_failure> refused;  // the ranges or the request: nothing was touched
  int written = 0;
  std::vector<std::pair<int, simulation_failure>> failed;  // room k and why, in order of k
  std::optional<simulation_failure> list_failure;          // rooms.tsv could not be written
};

// The name of room k's file within the pool: room-00001.wav, ... (more digits past 99999).
std::string pool_room_file(int k);

// Room k is drawn from seeded_draws(seed, pool_room_key(k)), so it is the same whatever the
// count, jobs, threads or shard. Each file is written under a hidden name and renamed into
// place when whole. The list (pool_list_file) holds every room this process wrote, in order of
// k: ROOM, RESPONSE (the directory as given, then the file), WEIGHT 1, then the drawn parameters
// (see pool_list_header) and the further columns. A shard's list names only its own rooms, so
// that shards on several machines never write one file; their lists joined (cat) are the
// pool's, since each header is a comment.
pool_outcome write_pool(const pool_request& request);

// rooms.tsv for the whole pool; rooms-K-of-N.tsv for shard K of N > 1.
std::string pool_list_file(int shard, int shards);

// The first line of the list: a comment naming its columns (the further ones last).
std::string pool_list_header(const std::string& further_header = {});

// Room k's line of rooms.tsv, without its newline.
std::string pool_list_line(const pool_request& request, int k, const drawn_shoebox& room);

}  // namespace tivorna

#endif
