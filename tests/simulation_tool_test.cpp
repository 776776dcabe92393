// Simulated rooms through the built tool: pools and their lists, sim: responses in single runs
// and batches, the draws' rule that ties them, the report's columns and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "rooms/measure_text.h"
#include "rooms/response_file.h"
#include "rooms/room_set.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_tool;
using test_support::tool_run;

const std::vector<std::string> room = {
    "--rate", "8000",   "--room-x", "4:6",     "--room-y",        "3:5",    "--room-z",
    "3",      "--rt60", "0.2:0.4",  "--array", "circular:3:0.05", "--seed", "7"};

std::vector<std::string> fields(const std::string& line, char sep = '\t') {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, sep);) out.push_back(f);
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A list of numbers "a,b,c" (or "x,y,z;x,y,z") as doubles.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::string t = text;
  for (char& c : t)
    if (c == ';') c = ',';
  for (const std::string& f : fields(t, ',')) out.push_back(std::stod(f));
  return out;
}

class SimulatedRooms : public test_support::tool_fixture {
 protected:
  // The tool in the test's folder, so that outputs are named as a pool's keys are.
  tool_run here(std::vector<std::string> args) {
    test_support::run_options options;
    options.run_through = {"env", "-C", dir_.string()};
    return run_tool(args, options);
  }
  tool_run with_room(std::vector<std::string> args) {
    args.insert(args.begin(), room.begin(), room.end());
    return here(args);
  }
  void SetUp() override {
    tool_fixture::SetUp();
    // A unit impulse: the output is the response, scaled to full scale.
    samples impulse(1500, 0);
    impulse[0] = 32767;
    put("imp.raw", impulse);
  }
};

// Room k of a pool is the room sim: gives an output named k: its parameters and, through a
// conversion, its bytes; the same room whatever the pool's size, jobs or shard.
TEST_F(SimulatedRooms, PoolRoomKIsTheSimRoomOfOutputK) {
  ASSERT_EQ(with_room({"--simulate", "3", "--out", "pool", "--jobs", "3"}).status, 0);
  const tool_run sharded =
      with_room({"--simulate", "5", "--out", "shards", "--jobs", "1", "--shard", "2/2"});
  ASSERT_EQ(sharded.status, 0) << sharded.err;
  EXPECT_EQ(read_file(path("pool/room-00002.wav")), read_file(path("shards/room-00002.wav")));
  EXPECT_FALSE(std::filesystem::exists(path("shards/room-00001.wav")));
  const std::vector<std::string> shard_list = lines(read_file(path("shards/rooms-2-of-2.tsv")));
  ASSERT_EQ(shard_list.size(), 3u);  // the header, rooms 2 and 4
  const std::vector<std::string> list = lines(read_file(path("pool/rooms.tsv")));
  ASSERT_EQ(list.size(), 4u);
  const auto after_path = [](const std::string& line) { return line.substr(line.find("\t1\t")); };
  EXPECT_EQ(after_path(shard_list[1]), after_path(list[2]));

  const tool_run simulated = with_room({"--report", "r.tsv", "imp.raw", "sim:", "2"});
  ASSERT_EQ(simulated.status, 0) << simulated.err;
  ASSERT_EQ(here({"imp.raw", "pool/room-00002.wav", "2.pool"}).status, 0);
  EXPECT_EQ(read_file(path("2")), read_file(path("2.pool")));

  // The report's room against the list's line 2: sides, betas, source, microphones.
  const std::vector<std::string> header = fields(list[0]);
  const std::vector<std::string> row = fields(list[2]);
  const auto column = [&](const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name || header[i] == "# " + name) return row.at(i);
    ADD_FAILURE() << name;
    return std::string();
  };
  const std::vector<std::string> report = lines(read_file(path("r.tsv")));
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(fields(report[0]).size(), 17u);
  const std::vector<std::string> reported = fields(report[1]);
  EXPECT_EQ(reported[8], "sim:");
  EXPECT_EQ(numbers(reported[11]),
            numbers(column("room_x") + "," + column("room_y") + "," + column("room_z")));
  EXPECT_EQ(numbers(reported[12]),
            numbers(column("source_x") + "," + column("source_y") + "," + column("source_z")));
  EXPECT_EQ(numbers(reported[13]), numbers(column("mics")));
  EXPECT_EQ(numbers(reported[14]).front(), std::stod(column("beta_x0")));
  EXPECT_EQ(fields(reported[15], ',').size(), 3u);
  EXPECT_EQ(reported[16], "image-tabled-window-sinc-1");
}

// The list is a room set as written, and its measures are each file's own (the image method's
// T60, not the one asked, which is not tested against).
TEST_F(SimulatedRooms, PoolListIsARoomSetWithEachRoomsMeasures) {
  ASSERT_EQ(with_room({"--simulate", "3", "--out", "pool"}).status, 0);
  auto set = tivorna::read_room_set(path("pool/rooms.tsv"));
  ASSERT_TRUE(std::holds_alternative<tivorna::room_set>(set));
  const auto& rooms = std::get<tivorna::room_set>(set).rooms;
  ASSERT_EQ(rooms.size(), 3u);
  const std::vector<std::string> list = lines(read_file(path("pool/rooms.tsv")));
  const std::vector<std::string> header = fields(list[0]);
  ASSERT_EQ(header.back(), "c50_db");
  for (std::size_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rooms[k - 1].name, "room-0000" + std::to_string(k));
    ASSERT_EQ(rooms[k - 1].responses.size(), 1u);
    const std::string file = rooms[k - 1].responses[0].path;
    EXPECT_EQ(file, "pool/room-0000" + std::to_string(k) + ".wav");
    std::vector<tivorna::notice> warnings;
    const auto measured = tivorna::measure_response_file(path(file), 0, warnings);
    ASSERT_TRUE(std::holds_alternative<tivorna::measured_response>(measured));
    const auto& channels = std::get<tivorna::measured_response>(measured).channels;
    ASSERT_EQ(channels.size(), 3u);
    const std::vector<std::string> row = fields(list[k]);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[row.size() - 3],
              tivorna::joined_channels(channels, tivorna::report_measure::t60_s));
    EXPECT_EQ(row[row.size() - 2],
              tivorna::joined_channels(channels, tivorna::report_measure::drr_db));
    for (const double t60 : numbers(row[row.size() - 3])) EXPECT_TRUE(t60 > 0 && t60 < 2);
  }
}

// sim: in a single run at 1, 4 and 15 threads and in a batch at 1 and 8 jobs: the same bytes,
// each output's own room; a noise's draws come before the room's, so that the output of the
// same name with a noise has another room.
TEST_F(SimulatedRooms, SimGivesTheSameBytesAtEveryThreadsAndJobs) {
  put("noise.raw", samples(700, 1000));
  std::string list;
  for (const char* out : {"a.raw", "b.raw", "c.raw", "d.raw"})
    list += std::string("imp.raw\tsim:\t") + out + "\n";
  list += "imp.raw\tsim:\t1\tnoise.raw\t10\n";
  list += "imp.raw\timp.raw\tplain.raw\n";
  put_bytes("list.tsv", list);
  std::vector<std::string> single;
  for (const char* threads : {"1", "4", "15"}) {
    ASSERT_EQ(with_room({"--threads", threads, "imp.raw", "sim:", "a.raw"}).status, 0);
    single.push_back(read_file(path("a.raw")));
  }
  EXPECT_EQ(single[0], single[1]);
  EXPECT_EQ(single[0], single[2]);
  ASSERT_EQ(with_room({"imp.raw", "sim:", "c.raw"}).status, 0);
  const std::string c = read_file(path("c.raw"));
  EXPECT_NE(c, single[0]);
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const tool_run batch = with_room({"--batch", "list.tsv", "--jobs", jobs, "--report", "r.tsv"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(read_file(path("a.raw")), single[0]);
    EXPECT_EQ(read_file(path("c.raw")), c);
    const std::vector<std::string> report = lines(read_file(path("r.tsv")));
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(fields(report[6]).size(), 17u);
    EXPECT_EQ(fields(report[6])[11], "");  // the plain line has no room
    ASSERT_EQ(with_room({"--simulate", "1", "--out", "pool"}).status, 0);
    const std::string pool_line = lines(read_file(path("pool/rooms.tsv")))[1];
    EXPECT_NE(numbers(fields(report[5])[11]).front(), std::stod(fields(pool_line)[3]));
  }
}

// Without room options a report keeps its eleven columns, byte for byte; with them a resumed
// batch keeps its rows under the longer header.
TEST_F(SimulatedRooms, TheReportGainsTheRoomsColumnsOnlyWithRoomOptions) {
  ASSERT_EQ(here({"--rate", "8000", "--report", "plain.tsv", "imp.raw", "imp.raw", "p.raw"}).status,
            0);
  const std::vector<std::string> plain = lines(read_file(path("plain.tsv")));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0],
            "output\tscale\tnoise_gain\tsnr_db\tnoise_offset\tlevel_lowered_db\tdirect_path\t"
            "speech\tresponse\tnoise\tearly");
  EXPECT_EQ(fields(plain[1]).size(), 11u);
  put_bytes("list.tsv", "imp.raw\tsim:\ta.raw\nimp.raw\tsim:\tb.raw\n");
  ASSERT_EQ(with_room({"--batch", "list.tsv", "--report", "r.tsv"}).status, 0);
  const std::string first = read_file(path("r.tsv"));
  std::filesystem::remove(path("b.raw"));
  ASSERT_EQ(with_room({"--batch", "list.tsv", "--report", "r.tsv", "--skip-existing"}).status, 0);
  EXPECT_EQ(read_file(path("r.tsv")), first);
}

TEST_F(SimulatedRooms, RefusalsComeBeforeAnythingIsTouched) {
  const std::vector<std::string> sides = {"--room-x", "5", "--room-y", "4", "--room-z", "3"};
  const struct {
    std::vector<std::string> args;
    std::string words;
  } cases[] = {
      {{"--rt60", "0.05"}, "--rt60: no wall can absorb more than everything"},
      {{"--rt60", "0.05"}, "the shortest T60 that room allows is 0.102839 s"},
      {{"--absorption", "1.5"}, "the shortest T60 the largest room allows is 0.102839 s"},
      {{"--reflection", "0.5,0.5,0.5,0.5,0.5,-0.1"}, "--reflection: a reflection factor"},
      {{"--rt60", "0.5", "--source", "1,1,3.5"}, "a position lies outside the room"},
      {{"--rt60", "0.5", "--mic", "6,1,1"}, "a position lies outside the room"},
      {{"--rt60", "0.5", "--sim-length", "10.5"}, "the length may be at most 10 s"},
      {{"--rt60", "0.5", "--room-x", "nan"}, "bad value 'nan' for --room-x"},
      {{"--rt60", "0.5", "--absorption", "0.3"}, "exactly one of --rt60"},
      {{}, "exactly one of --rt60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<std::string> args = {"--rate", "8000"};
    for (std::size_t i = 0; i < sides.size(); i += 2)
      if (std::find(c.args.begin(), c.args.end(), sides[i]) == c.args.end())
        args.insert(args.end(), {sides[i], sides[i + 1]});
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"imp.raw", "sim:", "o.raw"});
    const tool_run run = here(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("o.raw")));
  }
  put_bytes("plain.tsv", "imp.raw\timp.raw\to.raw\n");
  put_bytes("sim.tsv", "imp.raw\tsim:\to.raw\n");
  const struct {
    std::vector<std::string> args;
    std::string words;
  } unused[] = {
      {{"--rt60", "0.5", "imp.raw", "imp.raw", "o.raw"}, "go with a response of sim:"},
      {{"--rt60", "0.5", "--batch", "plain.tsv"}, "no line has one"},
      {{"--batch", "sim.tsv"}, "the response 'sim:' simulates a room"},
      {{"--rt60", "0.5", "--simulate", "2"}, "--simulate needs --out DIR"},
      {{"--rt60", "0.5", "--simulate", "2", "--out", "p", "imp.raw"}, "takes no paths"},
      {{"--rt60", "0.5", "--simulate", "2", "--out", "p", "--memory", "1G"}, "go with --batch"},
  };
  for (const auto& c : unused) {
    SCOPED_TRACE(c.words);
    std::vector<std::string> args = {"--rate", "8000"};
    args.insert(args.end(), sides.begin(), sides.end());
    if (c.words.find("simulates a room") != std::string::npos) args = {"--rate", "8000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tool_run run = here(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("o.raw")));
    EXPECT_FALSE(std::filesystem::exists(path("p")));
  }
  // Raw speech with no rate: the room's rate is the speech's.
  const tool_run no_rate = here({"--room-x", "5", "--room-y", "4", "--room-z", "3", "--rt60", "0.5",
                                 "imp.raw", "sim:", "o.raw"});
  EXPECT_EQ(no_rate.status, 2);
  EXPECT_NE(no_rate.err.find("give it with --rate HZ"), std::string::npos) << no_rate.err;
}

// Positions that can't be met in 1000 tries fail that output (status 1), and that room of a pool.
TEST_F(SimulatedRooms, ARoomThatCantBeDrawnFailsItsOutputOnly) {
  const std::vector<std::string> tight = {"--wall-distance", "1.4", "--min-distance", "3"};
  std::vector<std::string> args = tight;
  args.insert(args.end(), {"imp.raw", "sim:", "o.raw"});
  const tool_run single = with_room(args);
  EXPECT_EQ(single.status, 1);
  EXPECT_NE(single.err.find("cannot simulate the room of 'o.raw': no positions met"),
            std::string::npos)
      << single.err;
  args = tight;
  args.insert(args.end(), {"--simulate", "2", "--out", "pool"});
  const tool_run pool = with_room(args);
  EXPECT_EQ(pool.status, 1);
  EXPECT_NE(pool.err.find("room 1: no positions met"), std::string::npos) << pool.err;
  EXPECT_FALSE(std::filesystem::exists(path("pool/room-00001.wav")));
  EXPECT_EQ(lines(read_file(path("pool/rooms.tsv"))).size(), 1u);
}

// A point noise in a simulated room is heard through that room from a source of its own: it
// converts without a room set, the same bytes at every thread and job count, and the noise
// report names the source, drawn inside the room's walls and away from the speech's source.
TEST_F(SimulatedRooms, PointNoisesGetASourceOfTheirOwnInTheRoom) {
  samples noise(900);
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<short>((i * 7919) % 4001) - 2000;
  put("n.raw", noise);
  put_bytes("points.tsv", "p\t" + path("n.raw") + "\tpoint-background\nf\t" + path("n.raw") +
                              "\tpoint-foreground\n");
  const std::vector<std::string> scene = {
      "--noises", path("points.tsv"), "--noise-count", "3", "--snr",
      "0",        "--foreground-max", "0.05"};
  const auto with_scene = [&](std::vector<std::string> args) {
    args.insert(args.begin(), scene.begin(), scene.end());
    return with_room(args);
  };
  std::vector<std::string> outputs;
  for (const char* threads : {"1", "4"}) {
    const tool_run run = with_scene({"--threads", threads, "--report", "r.tsv", "--noise-report",
                                     "nr.tsv", "imp.raw", "sim:", "a.raw"});
    ASSERT_EQ(run.status, 0) << run.err;
    outputs.push_back(read_file(path("a.raw")));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  put_bytes("list.tsv", "imp.raw\tsim:\ta.raw\nimp.raw\tsim:\tb.raw\n");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const tool_run batch = with_scene({"--batch", "list.tsv", "--jobs", jobs});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(read_file(path("a.raw")), outputs[0]);
  }

  const std::vector<std::string> report = lines(read_file(path("r.tsv")));
  ASSERT_EQ(report.size(), 2u);
  const std::vector<double> size = numbers(fields(report[1])[11]);
  const std::vector<double> speech_source = numbers(fields(report[1])[12]);
  const std::vector<std::string> rows = lines(read_file(path("nr.tsv")));
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::vector<double>> sources;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::string response = fields(rows[r])[4];
    ASSERT_EQ(response.rfind("sim:", 0), 0u) << response;
    const std::vector<double> source = numbers(response.substr(4));
    ASSERT_EQ(source.size(), 3u);
    for (int a = 0; a < 3; ++a) {
      EXPECT_GE(source[a], 0.5);
      EXPECT_LE(source[a], size[a] - 0.5);
    }
    EXPECT_NE(source, speech_source);
    sources.push_back(source);
  }
  EXPECT_NE(sources[0], sources[1]);
  EXPECT_NE(sources[1], sources[2]);

  // The room is the one the output gets without noises (their draws are the scene's own); the
  // noises are heard in it.
  ASSERT_EQ(with_room({"--report", "plain.tsv", "imp.raw", "sim:", "a.raw"}).status, 0);
  EXPECT_EQ(fields(lines(read_file(path("plain.tsv")))[1])[11], fields(report[1])[11]);
  EXPECT_NE(read_file(path("a.raw")), outputs[0]);
}

}  // namespace
