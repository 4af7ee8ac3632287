#pragma once
// The components a template names, made by name. Names are compared without
// regard to ASCII case; every test of a table is made and the last match
// decides. Each returns a new object the caller owns, or null for an unknown
// name.
#include <string>

class CFileOperator;
class CDistanceMeasurer;
class CImageNormalizer;
class CFeatureExtractor;

// "Cmm" (whole name).
CFileOperator* CreateFileOperator(std::string name);
// Whole names "City", "L2", "Cos". Whoever reads a distance name also turns
// feature normalisation on exactly for "Cos" (IsCosineName).
CDistanceMeasurer* CreateDistanceMeasurer(std::string name);
bool IsCosineName(const std::string& name);
// First two characters "LN", "BI", "B2".
CImageNormalizer* CreateImageNormalizer(std::string name);
// "None" and "CrossLine" whole; "HVH", "CCF", "PPF", "GBF", "GAB", "GRA" by
// their first 3 characters, "StrokePos" by its 9. HVH, GBF and GAB read
// their parameters from the rest of the name.
CFeatureExtractor* CreateFeatureExtractor(std::string name);
