#pragma once
// The instrument names shown beside each channel, by program number.
extern const char* const stru[128];
