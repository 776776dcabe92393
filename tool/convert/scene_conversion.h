// The noise scene of one conversion (--noises): its draws, its noises and point responses read at
// the speech's rate, and the stage that mixes them into the convolutions.
#ifndef TIVORNA_CONVERT_SCENE_CONVERSION_H
#define TIVORNA_CONVERT_SCENE_CONVERSION_H

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/file_request.h"
#include "convert/simulated_response.h"
#include "core/failure.h"
#include "io/sound.h"
#include "scenes/scene_draws.h"
#include "scenes/scene_window_stage.h"

namespace tivorna {

// The words for a scene the request can't make, before anything is read (status 2): point noises
// in the list with a response that was not drawn from a room set, a noise report that is one of
// the conversion's files.
std::optional<std::string> refused_scene(const file_request& request);

// The words for an output or early target whose format can't hold the samples asked
// (--sample-format f32 and a FLAC file), before anything is touched (status 2).
std::optional<std::string> refused_format(const file_request& request);

// Whether the conversion takes the scene's stage: noises to add, samples wider than 16 bits, or
// parts to write apart.
// A plain 16-bit conversion never does.
bool needs_scene(const conversion_recipe& recipe);

class scene_conversion {
 public:
  // request.sources holds the noise list; rate is the speech's.
  scene_conversion(const file_request& request, int rate) : request_(request), rate_(rate) {}
  scene_conversion(const scene_conversion&) = delete;
  scene_conversion& operator=(const scene_conversion&) = delete;

  // Draws the scene over the output's frames (after every draw the conversion took before it),
  // reading each noise drawn, and each point noise's response, once; the failure of one that
  // can't be read or brought to the speech's rate.
  std::optional<failure> prepare(std::size_t output_frames, std::vector<notice>& warnings);

  window_stage* stage() { return &*stage_; }

  // ---- point noises in a simulated room ----
  // Where the output's response is sim:, each point noise is heard in that room from a source of
  // its own, drawn from draws (the room's generator, after the room's draws) in the scene's
  // order, on threads; set before prepare. Both must outlive prepare.
  void hear_points_in(const simulated_room* room, seeded_draws* draws, int threads) {
    simulated_ = room;
    room_draws_ = draws;
    room_threads_ = threads;
  }
  // ---- end of the point noises in a simulated room ----

  // Writes the output (or the early target) in the recipe's format where it is not 16-bit: the
  // stage's samples, or silence of the output's shape where the conversion never reached it.
  // Nothing where the format is 16-bit, whose samples are the reverberation's as always.
  bool writes_its_files() const { return request_.recipe.format != sample_format::s16; }
  std::optional<failure> write(std::FILE* file, file_role role, int rate, int channels,
                               std::size_t frames) const;

  // ---- the parts written apart (--reverberant, --noise-out) ----
  // Each part given a file, in the recipe's format: the stage's samples, or silence of the
  // output's shape where the conversion never reached it.
  std::optional<failure> write_parts(std::FILE* reverberant, std::FILE* noise_out, int rate,
                                     int channels, std::size_t frames) const;
  // ---- end of the parts ----

  // The noise report's lines of this output, once the conversion has set the gains.
  std::string report_rows() const;

 private:
  const sound* noise(std::size_t listed, std::vector<notice>& warnings);
  drawn_response point_response(seeded_draws& draws, std::vector<notice>& warnings);
  drawn_response simulated_point_response();

  const file_request& request_;
  int rate_;
  std::map<std::size_t, std::unique_ptr<sound>> noises_;
  std::map<std::string, std::unique_ptr<sound>> responses_;
  std::optional<failure> failed_;
  std::vector<drawn_noise> scene_;
  std::optional<scene_window_stage> stage_;
  // The simulated room point noises are heard in, with its generator; null for other responses.
  const simulated_room* simulated_ = nullptr;
  seeded_draws* room_draws_ = nullptr;
  int room_threads_ = 1;
  std::vector<std::unique_ptr<sound>> point_sounds_;
};

}  // namespace tivorna

#endif
