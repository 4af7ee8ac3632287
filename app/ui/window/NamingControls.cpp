// The file-naming group: naming type, prefix and counter. The settings take
// the naming state only through SaveNamingState, except the counter, which
// INDEX follows as it is typed.
#include <QLineEdit>

#include "app/ui/controls/MyComboBox.h"
#include "app/ui/window/LumicorDlg.h"

void CLumicorDlg::SetNamingType(int type)
{
    namingType = type;
    EnableControl(IDC_PREFIX_COMBO, type == 0);
    EnableControl(IDC_COUNTER, type == 0);
}

void CLumicorDlg::OnBnClickedFixedPrefix()
{
    SetNamingType(0);
}

void CLumicorDlg::OnBnClickedTimeNaming()
{
    SetNamingType(1);
}

void CLumicorDlg::OnBnClickedFreeNaming()
{
    SetNamingType(2);
}

void CLumicorDlg::OnEnChangeCounter()
{
    if (UpdateData(true))
        settings.INDEX = static_cast<int>(counter);
}

void CLumicorDlg::SaveNamingState()
{
    settings.TypeofImageName = namingType;
    settings.INDEX = static_cast<int>(counter);
    settings.PREFIX = prefixCombo->current;
}

void CLumicorDlg::OnResetCounter()
{
    counter = 0;
    settings.INDEX = 0;
    UpdateData(false);
}

bool CLumicorDlg::FillPrefixList(const std::wstring& list, std::vector<std::wstring>& entries)
{
    size_t p = 0;
    for (;;) {
        const size_t bar = list.find(L'|', p);
        if (bar == std::wstring::npos)
            break;
        if (bar == p)
            return false;
        entries.push_back(list.substr(p, bar - p));
        p = bar + 1;
    }
    if (p >= list.size())
        return false;
    entries.push_back(list.substr(p));
    return true;
}
