// The do-nothing function the MariaDB benchmark holds pl_soundex against
// (pelmudf_echo_mariadb.so): echo(text), declared exactly as pl_soundex (CREATE FUNCTION ...
// RETURNS STRING SONAME), checking its argument in _init as pl_soundex does and handing the
// value back through the server's result buffer, as pl_soundex hands back its key.
#include <mysql.h>

#include <cstring>

extern "C" {

__attribute__((visibility("default"))) my_bool echo_init(UDF_INIT* initid, UDF_ARGS* args,
                                                         char* message) {
    if (args->arg_count != 1 || args->arg_type[0] != STRING_RESULT) {
        std::strcpy(message, "echo() takes one text");
        return 1;
    }
    initid->maybe_null = 1;
    initid->max_length = args->lengths[0];
    return 0;
}

__attribute__((visibility("default"))) char* echo(UDF_INIT*, UDF_ARGS* args, char* result,
                                                  unsigned long* length, char* isNull, char*) {
    if (args->args[0] == nullptr) {
        *isNull = 1;
        return nullptr;
    }
    const unsigned long size = args->lengths[0] < *length ? args->lengths[0] : *length;
    std::memcpy(result, args->args[0], size);
    *length = size;
    return result;
}

__attribute__((visibility("default"))) void echo_deinit(UDF_INIT*) {}

}  // extern "C"
