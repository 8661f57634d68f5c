#include "core/error.h"

TuneError OutOfMemoryError() { return {TuneError::Kind::OutOfMemory, "Out of memory"}; }

TuneError OpenError(std::string_view path) { return {TuneError::Kind::Open, std::string(OpenErrorText).append(path)}; }

TuneError CreateError(std::string_view path)
{
    return {TuneError::Kind::Create, std::string(CreateErrorText).append(path)};
}

TuneError ReadError() { return {TuneError::Kind::Read, std::string(ReadErrorText)}; }

TuneError WriteError() { return {TuneError::Kind::Write, std::string(WriteErrorText)}; }
