/*
 * The fallback for operators without string records of their own: it reports failure.
 */
#include "ocr/records/FileOperator.h"

int CFileOperator::WriteString(const char*)
{
    return 1;
}
