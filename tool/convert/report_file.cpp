/*
 * Turns finished conversions into the text of a tab-separated report. line_of builds a line from
 * the request and its result, report_lines gathers such lines under a mutex with their list
 * numbers, and in_list_order sorts them and hands them over. report_text then writes the header
 * and the rows, both led by the same report_columns, and write_report passes the text on to be
 * stored. The eleven fixed columns come first; the optional groups each bring their own leading
 * tab.
 */
#include "convert/report_file.h"

#include <algorithm>
#include <charconv>

#include "convert/report_place.h"
#include "convert/response_choice.h"
#include "rooms/measure_text.h"

namespace tivorna {

namespace {

std::string number(double value) {
  // The shortest form of a double takes at most 24 characters, so 64 cannot run out and the error
  // code is not looked at. 0.1 gives "0.1", whatever the locale.
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string number(std::size_t value) { return std::to_string(value); }

std::string measure_fields(const report_line& line) {
  if (!line.measures) return {};
  const auto& [t60, drr, c50] = *line.measures;
  return '\t' + t60 + '\t' + drr + '\t' + c50;
}

// The measures of the response as read (before any resampling), each file measured once a run.
std::optional<std::array<std::string, 3>> measures_of(const file_request& request) {
  if (!request.recipe.measures || request.sources == nullptr ||
      request.sources->measures == nullptr)
    return std::nullopt;
  const auto& measured = request.sources->measures->measures_of(request.response);
  // The three strings start empty and stay so when the variant holds no measured response, which
  // keeps the row's three fields in place but blank.
  std::array<std::string, 3> columns;
  if (const auto* m = std::get_if<measured_response>(&measured))
    columns = {joined_channels(m->channels, report_measure::t60_s),
               joined_channels(m->channels, report_measure::drr_db),
               joined_channels(m->channels, report_measure::c50_db)};
  return columns;
}

std::string fields(const report_line& line) {
  // The order here must match the header in report_text. A missing ratio leaves an empty field,
  // while a ratio of 0 dB is written as 0.
  return line.output + '\t' + number(line.scale) + '\t' + number(line.noise_gain) + '\t' +
         (line.snr_db ? number(*line.snr_db) : "") + '\t' + number(line.noise_offset) + '\t' +
         number(line.level_lowered_db) + '\t' + number(line.direct_path) + '\t' + line.speech +
         '\t' + line.response + '\t' + line.noise + '\t' + line.early;
}

// ---- the simulated room's columns ----
template <class Values>
std::string joined(const Values& values, char between) {
  std::string text;
  for (const auto& v : values) {
    // Empty text marks the first value; this works because number never returns an empty string.
    // The values 3, 4 and 2.5 with ',' give "3,4,2.5".
    if (!text.empty()) text += between;
    text += number(v);
  }
  return text;
}

// "x,y,z;x,y,z": each point's coordinates by ',', the points by ';'.
std::string points_text(const std::vector<point3>& points) {
  std::string text;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) text += ';';
    text += joined(points[i], ',');
  }
  return text;
}

std::string simulated_fields(const std::optional<simulation_report>& room) {
  // Six tabs make six empty fields, one for each simulated column in the header, so a row without
  // a drawn room stays as wide as the others.
  if (!room) return "\t\t\t\t\t\t";
  std::string text = "\t";
  text += joined(room->room_size, ',');
  text += '\t';
  text += joined(room->source, ',');
  text += '\t';
  text += points_text(room->mics);
  text += '\t';
  text += joined(room->beta, ',');
  text += '\t';
  for (std::size_t i = 0; i < room->images.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(room->images[i]);
  }
  text += '\t';
  text += room->sim_method;
  return text;
}
// ---- end of the simulated room's columns ----

}  // namespace

// Jobs finish in any order, so the list number is stored beside the line for the later sort.
void report_lines::add(int list_line, report_line line) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.emplace_back(list_line, std::move(line));
}

// Empties the collection: the lines are moved out, and a second call returns only what was added
// since. Lines under the same list number come in no set order.
std::vector<report_line> report_lines::in_list_order() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::sort(lines_.begin(), lines_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<report_line> lines;
  for (auto& [number, line] : lines_) lines.push_back(std::move(line));
  lines_.clear();
  return lines;
}

report_columns report_columns_of(const conversion_recipe& recipe) {
  report_columns columns;
  columns.measures = recipe.measures;
  columns.simulated = recipe.simulated_room.has_value();
  return columns;
}

report_line line_of(const file_request& request, const file_report& converted) {
  report_line line;
  line.output = request.output;
  line.scale = converted.scale;
  line.noise_gain = converted.noise_gain;
  line.snr_db = converted.snr_db;
  line.noise_offset = converted.noise_offset;
  // Decibels add where factors multiply, so lowerings of 2 dB and 1.5 dB are reported as 3.5.
  line.level_lowered_db = converted.gain_lowered_db + converted.early_lowered_db;
  line.direct_path = converted.direct_path;
  line.speech = request.speech;
  line.response = request.response;
  line.noise = request.recipe.noise;
  line.early = request.recipe.early;
  line.simulated = converted.simulated;
  line.measures = measures_of(request);
  return line;
}

std::string report_text(const std::vector<report_line>& lines, report_columns columns) {
  // A column added here needs its field at the same position in fields, measure_fields or
  // simulated_fields.
  std::string text =
      "output\tscale\tnoise_gain\tsnr_db\tnoise_offset\tlevel_lowered_db\tdirect_path\tspeech\t"
      "response\tnoise\tearly";
  if (columns.measures) text += "\tt60_s\tdrr_db\tc50_db";
  if (columns.simulated) text += "\troom_size\tsource\tmics\tbeta\timages\tsim_method";
  text += '\n';
  for (const report_line& line : lines) {
    text += fields(line);
    if (columns.measures) text += measure_fields(line);
    if (columns.simulated) text += simulated_fields(line.simulated);
    text += '\n';
  }
  return text;
}

bool reportable_path(const std::string& path) {
  // An empty path passes, as for a conversion without a noise or an early target.
  return path.find_first_of("\t\n\r") == std::string::npos;
}

// The mode given here also replaces the permission bits of a regular file that already exists.
int write_report(const std::string& path, const std::string& text, unsigned mode) {
  return write_report_where_it_leads(path, text, mode);
}

int write_report(const std::string& path, const std::string& text) {
  return write_report_where_it_leads(path, text, std::nullopt);
}

}  // namespace tivorna
