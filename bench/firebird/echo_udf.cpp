// A module whose one export does nothing but hand back its argument: declared exactly like
// PL_SOUNDEX, it measures what one external call costs the host, the floor under any UDF.
#include "PelmUdf.h"

extern "C" PELMUDF_API const char* PELMUDF_CALL Pl_Echo(const char* text) {
    return text != nullptr ? text : "";
}
