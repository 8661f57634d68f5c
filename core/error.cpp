#include "core/error.h"

#include <new>
#include <stdexcept>

TuneError ListIndexError(std::ptrdiff_t index)
{
    std::string message(ListIndexErrorFormat);
    message.replace(message.find("%d"), 2, std::to_string(index));
    return {TuneError::Kind::ListIndex, std::move(message)};
}

TuneError OutOfMemoryError() { return {TuneError::Kind::OutOfMemory, std::string(OutOfMemoryMessage)}; }

TuneError KeyEqualsError() { return {TuneError::Kind::Refused, std::string(KeyEqualsMessage)}; }

TuneError OpenError(std::string_view path) { return {TuneError::Kind::Open, std::string(OpenErrorText).append(path)}; }

TuneError CreateError(std::string_view path)
{
    return {TuneError::Kind::Create, std::string(CreateErrorText).append(path)};
}

TuneError ReadError() { return {TuneError::Kind::Read, std::string(ReadErrorText)}; }

TuneError WriteError() { return {TuneError::Kind::Write, std::string(WriteErrorText)}; }

TuneError RefusedError(std::string message) { return {TuneError::Kind::Refused, std::move(message)}; }

std::optional<TuneError> Guarded(const std::function<void()> &command)
{
    try {
        command();
        return std::nullopt;
    } catch (const TuneException &e) {
        return e.error();
    } catch (const std::bad_alloc &) {
        // The command ends where the allocation failed; what it had not yet
        // replaced is untouched.
        return OutOfMemoryError();
    } catch (const std::length_error &) {
        // A size past what a container can hold: memory, too.
        return OutOfMemoryError();
    } catch (...) {
        // The program has nothing to say of anything else.
        return TuneError{TuneError::Kind::Unknown, {}};
    }
}
