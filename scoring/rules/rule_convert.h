// The conversion of an old association rule result text file into a PMML association model, so that
// the rule library's file imports take old results like new ones.
#pragma once

//! Writes the rules of the old file oldFile as a PMML association model into newFile (replacing its
//! content): 0, or -2 with the message raised on the calling thread's message facility (when it has
//! one). Warnings (an ambiguous body or head, rules left out) keep the status 0.
short vekRuleConvertV6(const char* oldFile, const char* newFile);
