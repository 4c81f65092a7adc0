#pragma once

#include <stdexcept>

namespace vsp {

/// A statement that failed or a value refused before it reached the database. SQLite's own
/// errors arrive as SQLite::Exception, which callers catch as std::exception.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vsp
