/*
 * Turns errors and download results into values a face can show. PresentDownload only returns its
 * text, cell and box, while RunShown itself puts the box from ErrorBox up through Feedback and
 * reports failure as false.
 */
#include "core/presentation.h"

#include "core/feedback.h"
#include "core/title.h"

BoxToShow ErrorBox(const TuneError &error, std::string_view applicationTitle)
{
    return {WithPeriod(error.message), std::string(applicationTitle), Box::Ok | Box::IconError};
}

bool RunShown(Feedback &feedback, std::string_view applicationTitle, const std::function<void()> &command)
{
    const std::optional<TuneError> error = Guarded(command);
    if (error) {
        const BoxToShow box = ErrorBox(*error, applicationTitle);
        feedback.messageBox(box.text, box.caption, box.flags);
    }
    return !error;
}

DownloadPresentation PresentDownload(const DownloadResult &result, std::string_view applicationTitle)
{
    DownloadPresentation shown{ResultText(result), std::nullopt, std::nullopt};
    switch (result.outcome) {
    case DownloadResult::Refused:
        // The result counts rows from 1 and the grid from 0, so refused row 1 becomes grid row 0;
        // the column passes unchanged.
        shown.current = GridCell{result.refused.row - 1, result.refused.column};
        break;
    case DownloadResult::MissingRow:
        // The table was asked for a line it lacks: the list index error.
        shown.box = ErrorBox(ListIndexError(result.missingRow - 1), applicationTitle);
        break;
    case DownloadResult::Sent:
    case DownloadResult::Failed:
    case DownloadResult::Interrupted:
        break;
    }
    return shown;
}
