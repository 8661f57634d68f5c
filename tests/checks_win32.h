#pragma once

// The checks of the test programs run under Wine, where Qt Test is not
// built: each failed check is printed, and the summary line
// "NAME: N passed, M failed" is what .ci/windows counts.

#include <iostream>
#include <string>
#include <string_view>

class Checks {
public:
    bool check(bool ok, const std::string &what)
    {
        if (ok) {
            ++m_passed;
        } else {
            ++m_failed;
            std::cout << "FAIL: " << what << std::endl;
        }
        return ok;
    }

    // The summary line, and the program's exit status.
    int report(std::string_view program) const
    {
        std::cout << program << ": " << m_passed << " passed, " << m_failed << " failed" << std::endl;
        return m_failed == 0 ? 0 : 1;
    }

private:
    int m_passed = 0;
    int m_failed = 0;
};
