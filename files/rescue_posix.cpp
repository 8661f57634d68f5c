/*
 * Writes the sentence to stderr and syslog, percent signs in it kept literal.
 */
#include "files/rescue.h"

#include <cstdio>
#include <syslog.h>

void TellRescueFailure(const std::string &failure)
{
    std::fprintf(stderr, "tunvale: %s\n", failure.c_str());
    ::syslog(LOG_USER | LOG_ERR, "%s", failure.c_str());
}
