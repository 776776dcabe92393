// A pool's list with the room measures of each room: the columns t60_s, drr_db and c50_db of
// the report's measures, each channel's value joined by ','.
#ifndef TIVORNA_CONVERT_POOL_MEASURES_H
#define TIVORNA_CONVERT_POOL_MEASURES_H

#include "simulation/room_pool.h"

namespace tivorna {

// The request with the measures as the further columns of its list: measured on each room's
// file as a room set reads it (float samples in 16-bit steps), so that a pool's T60 is the one
// --measure gives for that file.
pool_request with_pool_measures(pool_request request);

}  // namespace tivorna

#endif
