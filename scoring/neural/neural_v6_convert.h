// The version-6 neural conversions: a result text followed by a saved neural agent becomes a PMML
// document in a temporary file, which the model import then reads like any other.
#pragma once

//! Converts a version-6 neural classification file (a classification result text and a saved agent
//! with a back-propagation network) into a PMML NeuralNetwork document: 0, or -2 with the message
//! raised and nothing written when the file cannot be read or the network does not fit the fields
//! the result describes (its input neurons, or its output neurons and the target's categories).
short vekNeuralClasConvertV6(const char* v6FilePath, const char* pmmlFilePath);

//! Converts a version-6 neural clustering file (a clustering result text and a saved agent with a
//! Kohonen map) into a PMML ClusteringModel: 0, or -2 with the message raised and nothing written
//! when the file cannot be read or the map's units match the clusters in no way.
short vekNeuralClusConvertV6(const char* v6FilePath, const char* pmmlFilePath);
