/*
 * Simulates a numbered set of rooms and writes a WAV file for each, plus a tab-separated list of
 * those that succeeded. write_pool checks the request, picks this shard's rooms and draws them one
 * after another, then simulates and writes them on a team of threads. A room's failure stays in
 * its own result slot and does not stop the others. The list is built after the team's work, in
 * order of room number, and goes through the same write-then-rename step as the WAV files.
 */
#include "simulation/room_pool.h"

#include <cstdio>
#include <fstream>
#include <new>

#include "io/float_wav.h"
#include "spectral/threads.h"

namespace tivorna {

namespace {

// Seventeen significant digits are enough to read back exactly the same double, so the list holds
// the drawn values without loss.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::variant<drawn_shoebox, simulation_failure> pool_room(const pool_request& r, int k) {
  seeded_draws draws(r.seed, pool_room_key(k));
  return draw_room(r.ranges, draws);
}

// The file is whole once it has its name: written under a hidden one first.
std::optional<simulation_failure> write_whole(const std::string& path, const std::string& hidden,
                                              auto&& write) {
  // write returns an empty string on success and the reason otherwise. The hidden file sits in the
  // same directory as the final one, so the rename does not cross file systems. After either
  // failure it is removed, and the result of that is ignored because the file may not exist.
  std::string error = write(hidden);
  if (error.empty() && std::rename(hidden.c_str(), path.c_str()) != 0) error = "cannot be renamed";
  if (error.empty()) return std::nullopt;
  std::remove(hidden.c_str());
  return simulation_failure{simulation_fault::output_failed, path + ": " + error};
}

// A room written, with its further columns; or why it was not.
struct room_written {
  std::optional<simulation_failure> failure;
  std::string further;
};

room_written simulate_and_write(const pool_request& r, int k, const drawn_shoebox& room) {
  // Running out of memory becomes this room's failure alone; any other exception passes through to
  // the caller.
  try {
    shoebox_response response = simulate_room(room.setup, r.threads);
    // The further columns describe the file: the samples as it holds them.
    for (double& v : response.samples) v = static_cast<float>(v);
    const std::string file = pool_room_file(k);
    room_written written;
    written.failure =
        write_whole(joined(r.directory, file), joined(r.directory, "." + file + ".part"),
                    [&](const std::string& path) {
                      return write_float_wav(path, response.rate, response.channels,
                                             response.length, response.samples.data());
                    });
    // Called on the team's threads, so with jobs above 1 several rooms may be in further_columns
    // at once, and it must allow that.
    if (!written.failure && r.further_columns) written.further = r.further_columns(response);
    return written;
  } catch (const std::bad_alloc&) {
    return {simulation_failure{simulation_fault::out_of_memory, pool_room_file(k)}, {}};
  }
}

}  // namespace

std::string pool_room_file(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "room-%05d.wav", k);
  return name;
}

std::string pool_list_file(int shard, int shards) {
  if (shards <= 1) return "rooms.tsv";
  return "rooms-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".tsv";
}

std::string pool_list_header(const std::string& further_header) {
  // The names must stay in the order in which pool_list_line appends its values.
  std::string header =
      "# ROOM\tRESPONSE\tWEIGHT\troom_x\troom_y\troom_z\tbeta_x0\tbeta_x1\tbeta_y0\tbeta_y1\t"
      "beta_z0\tbeta_z1\tsource_x\tsource_y\tsource_z\tmics\trate\tsamples";
  if (!further_header.empty()) header += "\t" + further_header;
  return header;
}

std::string pool_list_line(const pool_request& request, int k, const drawn_shoebox& room) {
  const room_setup& s = room.setup;
  const std::string file = pool_room_file(k);
  // The room's name is its file's name without the 4 characters of ".wav": room-00007.wav gives
  // room-00007.
  std::string line = file.substr(0, file.size() - 4);
  line += '\t';
  line += joined(request.directory, file);
  line += "\t1";
  const auto column = [&line](double v) {
    line += '\t';
    line += number(v);
  };
  for (const double v : s.size) column(v);
  for (const double v : s.beta) column(v);
  for (const double v : s.source) column(v);
  line += '\t';
  // All microphones share one column, so their number does not shift the ones after it:
  // "x,y,z;x,y,z".
  for (std::size_t m = 0; m < s.mics.size(); ++m) {
    if (m > 0) line += ';';
    for (int a = 0; a < 3; ++a) {
      if (a > 0) line += ',';
      line += number(s.mics[m][a]);
    }
  }
  line += '\t';
  line += std::to_string(s.rate);
  line += '\t';
  line += std::to_string(s.length);
  return line;
}

pool_outcome write_pool(const pool_request& r) {
  pool_outcome outcome;
  if (auto refused = check_ranges(r.ranges)) {
    outcome.refused = std::move(refused);
    return outcome;
  }
  if (r.count < 1 || r.shards < 1 || r.shard < 1 || r.shard > r.shards) {
    outcome.refused = simulation_failure{simulation_fault::output_failed, "no such pool or shard"};
    return outcome;
  }
  std::vector<int> mine;
  // Rooms are dealt out in turn: with count 5 and 2 shards, shard 1 takes 1, 3, 5 and shard 2
  // takes 2, 4.
  for (int k = 1; k <= r.count; ++k)
    if ((k - 1) % r.shards == r.shard - 1) mine.push_back(k);
  std::vector<std::variant<drawn_shoebox, simulation_failure>> rooms;
  rooms.reserve(mine.size());
  for (const int k : mine) rooms.push_back(pool_room(r, k));
  // Sized before the team starts, so that each task writes only its own element and no lock is
  // needed; rooms is only read by then.
  std::vector<room_written> results(mine.size());
  spectral::thread_team team(r.jobs);
  team.for_each(static_cast<int>(mine.size()), [&](int i) {
    const auto at = static_cast<std::size_t>(i);
    if (const auto* failure = std::get_if<simulation_failure>(&rooms[at]))
      results[at].failure = *failure;
    else
      results[at] = simulate_and_write(r, mine[at], std::get<drawn_shoebox>(rooms[at]));
  });
  std::string list = pool_list_header(r.further_header) + "\n";
  for (std::size_t i = 0; i < mine.size(); ++i) {
    if (results[i].failure) {
      outcome.failed.emplace_back(mine[i], *results[i].failure);
      continue;
    }
    ++outcome.written;
    list += pool_list_line(r, mine[i], std::get<drawn_shoebox>(rooms[i]));
    if (r.further_columns) list += "\t" + results[i].further;
    list += "\n";
  }
  const std::string list_file = pool_list_file(r.shard, r.shards);
  outcome.list_failure =
      write_whole(joined(r.directory, list_file), joined(r.directory, "." + list_file + ".part"),
                  [&](const std::string& path) -> std::string {
                    std::ofstream out(path, std::ios::binary | std::ios::trunc);
                    out << list;
                    // Closing flushes what is still buffered, so a failed write shows in the
                    // stream's state before it is tested and the file renamed.
                    out.close();
                    return out ? "" : "cannot be written";
                  });
  return outcome;
}

}  // namespace tivorna
