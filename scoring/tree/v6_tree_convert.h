// The conversion of a version-6 tree result text into a PMML 2.0 TreeModel, so that the file imports
// of the classification library take old tree results like new models.
#pragma once

//! Writes the tree of the old file inputFile as a PMML TreeModel into outputFile (replacing its
//! content): 0, or -2 with the message raised on the calling thread's message facility (when it has
//! one): 8402 for a file that cannot be opened, 8641 with the line reached for a file that cannot be
//! read (after 2002 when a section the tree needs is missing). Numbers are read and written in the C
//! form whatever the locale; no locale is changed beyond the calling thread.
short vekTreeClassConvertV6XML(const char* inputFile, const char* outputFile);
