// The libzip functions the launcher and its tools call, each passed on to the
// library loaded on first use (see platform/on_demand_library.hpp).
#include <zip.h>

#include "platform/posix/shared_library.hpp"

using velmoria::platform::posix::libzip;

VELMORIA_FORWARD(libzip(), int, zip_close, (zip_t * a0), (a0))
VELMORIA_FORWARD(libzip(), zip_int64_t, zip_dir_add, (zip_t * a0, const char* a1, zip_flags_t a2),
                 (a0, a1, a2))
VELMORIA_FORWARD(libzip(), void, zip_discard, (zip_t * a0), (a0))
VELMORIA_FORWARD(libzip(), void, zip_error_fini, (zip_error_t * a0), (a0))
VELMORIA_FORWARD(libzip(), void, zip_error_init, (zip_error_t * a0), (a0))
VELMORIA_FORWARD(libzip(), void, zip_error_init_with_code, (zip_error_t * a0, int a1), (a0, a1))
VELMORIA_FORWARD(libzip(), const char*, zip_error_strerror, (zip_error_t * a0), (a0))
VELMORIA_FORWARD(libzip(), int, zip_fclose, (zip_file_t * a0), (a0))
VELMORIA_FORWARD(libzip(), zip_int64_t, zip_file_add,
                 (zip_t * a0, const char* a1, zip_source_t* a2, zip_flags_t a3), (a0, a1, a2, a3))
VELMORIA_FORWARD(libzip(), zip_error_t*, zip_file_get_error, (zip_file_t * a0), (a0))
VELMORIA_FORWARD(libzip(), int, zip_file_get_external_attributes,
                 (zip_t * a0, zip_uint64_t a1, zip_flags_t a2, zip_uint8_t* a3, zip_uint32_t* a4),
                 (a0, a1, a2, a3, a4))
VELMORIA_FORWARD(libzip(), int, zip_file_set_external_attributes,
                 (zip_t * a0, zip_uint64_t a1, zip_flags_t a2, zip_uint8_t a3, zip_uint32_t a4),
                 (a0, a1, a2, a3, a4))
VELMORIA_FORWARD(libzip(), zip_file_t*, zip_fopen_index,
                 (zip_t * a0, zip_uint64_t a1, zip_flags_t a2), (a0, a1, a2))
VELMORIA_FORWARD(libzip(), zip_int64_t, zip_fread, (zip_file_t * a0, void* a1, zip_uint64_t a2),
                 (a0, a1, a2))
VELMORIA_FORWARD(libzip(), zip_error_t*, zip_get_error, (zip_t * a0), (a0))
VELMORIA_FORWARD(libzip(), const char*, zip_get_name, (zip_t * a0, zip_uint64_t a1, zip_flags_t a2),
                 (a0, a1, a2))
VELMORIA_FORWARD(libzip(), zip_int64_t, zip_get_num_entries, (zip_t * a0, zip_flags_t a1), (a0, a1))
VELMORIA_FORWARD(libzip(), zip_t*, zip_open, (const char* a0, int a1, int* a2), (a0, a1, a2))
VELMORIA_FORWARD(libzip(), zip_t*, zip_open_from_source,
                 (zip_source_t * a0, int a1, zip_error_t* a2), (a0, a1, a2))
VELMORIA_FORWARD(libzip(), int, zip_set_file_compression,
                 (zip_t * a0, zip_uint64_t a1, zip_int32_t a2, zip_uint32_t a3), (a0, a1, a2, a3))
VELMORIA_FORWARD(libzip(), zip_source_t*, zip_source_buffer,
                 (zip_t * a0, const void* a1, zip_uint64_t a2, int a3), (a0, a1, a2, a3))
VELMORIA_FORWARD(libzip(), zip_source_t*, zip_source_buffer_create,
                 (const void* a0, zip_uint64_t a1, int a2, zip_error_t* a3), (a0, a1, a2, a3))
VELMORIA_FORWARD(libzip(), int, zip_source_close, (zip_source_t * a0), (a0))
VELMORIA_FORWARD(libzip(), zip_source_t*, zip_source_file,
                 (zip_t * a0, const char* a1, zip_uint64_t a2, zip_int64_t a3), (a0, a1, a2, a3))
VELMORIA_FORWARD(libzip(), void, zip_source_free, (zip_source_t * a0), (a0))
VELMORIA_FORWARD(libzip(), void, zip_source_keep, (zip_source_t * a0), (a0))
VELMORIA_FORWARD(libzip(), int, zip_source_open, (zip_source_t * a0), (a0))
VELMORIA_FORWARD(libzip(), zip_int64_t, zip_source_read,
                 (zip_source_t * a0, void* a1, zip_uint64_t a2), (a0, a1, a2))
VELMORIA_FORWARD(libzip(), int, zip_source_seek, (zip_source_t * a0, zip_int64_t a1, int a2),
                 (a0, a1, a2))
VELMORIA_FORWARD(libzip(), zip_int64_t, zip_source_tell, (zip_source_t * a0), (a0))
VELMORIA_FORWARD(libzip(), int, zip_stat_index,
                 (zip_t * a0, zip_uint64_t a1, zip_flags_t a2, zip_stat_t* a3), (a0, a1, a2, a3))
VELMORIA_FORWARD(libzip(), void, zip_stat_init, (zip_stat_t * a0), (a0))
VELMORIA_FORWARD(libzip(), const char*, zip_strerror, (zip_t * a0), (a0))
