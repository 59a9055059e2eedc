// resources/texts.h: every text the program writes into its log, its test report and its
// warnings, byte for byte as the user has always read them. Log and report formats hold their
// own line end; "%s" and "%d" take the one argument LogLine or LogValue hands them.
#pragma once

// The time before every line of the log and the report.
char const TextLinePrefix[] = "%04d/%02d/%02d %02d:%02d:%02d : ";

// The log's own lines.
char const TextLogStart[] = "-------- Log Start --------\n";
char const TextLogEnd[] = "-------- Log End --------\n";
char const TextRotated[] = "-------- Rotate to %s --------\n";
char const TextRotateTrimmed[] = "-------- Rotate to %s failed: only the newest lines kept --------\n";
char const TextRotateFailed[] = "-------- Rotate to %s failed: the log could not be trimmed either --------\n";

// A pass: its first and last lines, and the settings a test pass names first.
char const TextPassStart[] = "監視開始...\n";
char const TextPassEnd[] = "監視終了...\n";
char const TextTestStart[] = "テスト開始...\n";
char const TextTestEnd[] = "テスト終了...\n";
char const TextHeaderFolder[] = " [対象フォルダ                          : %s]\n";
char const TextHeaderExtensions[] = " [対象拡張子                            : %s]\n";
char const TextHeaderSubfolders[] = " [サブフォルダを対象にする              : %s]\n";
char const TextHeaderEmptied[] = " [空になったサブフォルダは削除する      : %s]\n";
char const TextHeaderReadOnly[] = " [読み取り専用ファイルを削除対象に含める: %s]\n";
char const TextHeaderHidden[] = " [隠しファイルを削除対象に含める        : %s]\n";
char const TextHeaderMinimum[] = " [必要な空き容量                        : %d メガバイト]\n";
char const TextYes[] = "はい";
char const TextNo[] = "いいえ";
char const TextBlankLine[] = " \n";
char const TextFileListHead[] = " ■削除される可能性があるファイルの一覧:\n";
char const TextFileListOrder[] = " （上にあるほど先に削除されます）\n";
char const TextFolderListHead[] = " ■削除される可能性があるフォルダの一覧:\n";

// A pass: the free space, measured and predicted.
char const TextMeasured[] = " 現在の空き容量(実測): %d メガバイト\n";
char const TextMeasuredAtEnd[] = "現在の空き容量(実測): %d メガバイト\n";
char const TextMeasuredAgain[] = " 空き容量を測り直しました(実測): %d メガバイト\n";
char const TextPredicted[] = " 削除後の空き容量(予測): %d メガバイト\n";
char const TextStoppedShort[] = " 予測ほど空き容量が増えないため、削除を打ち切りました\n";

// A pass: each candidate.
char const TextDeleting[] = " 削除: %s\n";
char const TextTestDeleting[] = " 削除（テスト）: %s\n";
char const TextClearingReadOnly[] = " 書き込み禁止属性の解除: %s\n";
char const TextFailed[] = "  --> 失敗\n";
char const TextSkipReadOnly[] = " 書き込み禁止属性につきスキップ: %s\n";
char const TextSkipHidden[] = " 隠し属性につきスキップ: %s\n";
char const TextSkipChanged[] = " 一覧の後に変更されたためスキップ: %s\n";

// A pass: the folders it walks and removes.
char const TextSkipUnreadableFolder[] = " フォルダ読み取り失敗につきスキップ: %s\n";
char const TextSkipTooLong[] = " パス長超過につきスキップ: %s\n";
char const TextRemovingEmpty[] = " 空フォルダの削除: %s\n";
char const TextTestRemovingEmpty[] = " 空フォルダの削除（テスト）: %s\n";
char const TextRemoveFailed[] = "  -->削除失敗\n";

// A pass that cannot do its job.
char const TextNotAbsolute[] = "対象フォルダが絶対パスではありません(%s)\n";
char const TextNotMeasured[] = "ディスク容量取得失敗(%s)\n";
char const TextListFailed[] = "ファイルリスト並べ替え失敗(%s)\n";
char const TextNoMemoryToDelete[] = "メモリが足りないため、ファイルを削除できません(%s)\n";
char const TextRefusedTooLong[] = " 設定ファイルの値が長すぎるため、削除しません: %s\n";
char const TextRefusedUnusable[] = " 設定ファイルの値が正しくないため、削除しません: %s\n";
char const TextWaited[] = "他の監視が終わるまで %d 分待ちました\n";

// The free-space measurement.
char const TextFallbackFailed[] = "Error: GetDiskFreeSpace(%s)\n";
char const TextQueryFailed[] = "Error: fn_GetDiskFreeSpaceEx(%s)\n";
char const TextQueryFaulted[] = "Exception: GetDiskFreeSpace(%s)\n";

// The settings file, as the program starts and saves.
char const TextUnusableMinimum[] = "設定ファイルの値が正しくないため、削除しません: %s\n";
char const TextUnusableInterval[] = "設定ファイルの値が正しくないため、60 分ごとに監視します: %s\n";
char const TextUnusableRotateSize[] = "設定ファイルの値が正しくないため、100000 バイトでログを切り替えます: %s\n";
char const TextFlagRead[] = "設定ファイルの値が数値ではないため、%d として読みます: %s=%s\n";
char const TextNotSaved[] = "設定ファイルを読み込めなかったため、設定を保存しません: %s\n";
// A key of the settings file and its value, as the log and the warning name them.
char const TextKeyValue[] = "%s=%s";
char const TextKeyNumber[] = "%s=%d";
// Where a text shown goes on beyond what is shown of it.
char const TextEllipsis[] = "...";

// The test report's own notes.
char const TextTailFollows[] = " ...（行が多いため、ここから先は最後の 1000 行だけを終了後に表示します）\n";
char const TextLinesOmitted[] = " ...（%d 行を省略しました）\n";

// The tray icon's tip: the watched folder, then the program's title.
char const TextTrayTip[] = "%s - %s";
// A number field of a dialog outside its range, where the dialog names no message of its own.
char const TextRangeOver[] = "Range Over (%d - %d)";

// The warning: its log lines.
char const TextWarningCleared[] = "警告解除: 空き容量は必要な量を満たしています\n";
char const TextWarningShort[] = "警告: 空き容量が足りないまま監視を終えました(%s)\n";
char const TextWarningFailed[] = "警告: 監視できませんでした(%s)\n";
char const TextWarningWaited[] = "警告: ほかの監視が終わるのを%d分待ちました\n";
char const TextWarningRecheck[] = "監視フォルダに届かないため、1分後にもう一度確かめます(%s)\n";
char const TextWarningUnreadable[] = "警告: 設定ファイルを読めないため、初期設定で一時停止しています(%s)\n";
// A cause's label and the text at fault, in the warning's log line.
char const TextCauseAndDetail[] = "%s: %s";

// The warning: its balloons. A title is the program's title and what happened; a line of the
// text holds some thirty characters, so that a notification area that does not wrap Japanese
// text (Wine's) still shows every word.
char const TextBalloonShort[] = "%s: 空き容量が足りません";
char const TextBalloonFailed[] = "%s: 監視できません";
char const TextBalloonWaited[] = "%s: 監視が遅れました";
char const TextBalloonUnreadable[] = "%s: 設定ファイルを読めません";
char const TextBalloonFigures[] = "空き容量: %d メガバイト(必要: %d メガバイト)\n";
char const TextBalloonNoFigure[] = "空き容量: 不明(必要: %d メガバイト)\n";
char const TextBalloonDetail[] = "[%s]\n";
char const TextBalloonWaitedText[] = "ほかの監視(別の名前のトヴラなど)が終わるのを\n%d分待ちました。\n"
                                     "ネットワークドライブなどで止まっていないか、\nほかのトヴラのログを確かめてください。";
char const TextBalloonUnreadableText[] = "初期設定のまま一時停止しています。\nこのファイルには書き込みません。\n"
                                         "ファイルを開いているソフトを閉じて、\nトヴラを起動し直してください。";

// The warning: each cause, as a short label for the log line, what happened and the one
// thing to do for the balloon.
char const TextNoMatchLabel[] = "対象拡張子に合うファイルなし";
char const TextNoMatchHappened[] = "削除対象とする拡張子に合うファイルがありません。";
char const TextNoMatchToDo[] = "設定の「削除対象とする拡張子」に録画の拡張子\n(例: ts,m2ts,mp4)を加えてください。";
char const TextAllSkippedLabel[] = "対象ファイルをすべて試しても不足";
char const TextAllSkippedHappened[] = "使用中・読み取り専用・隠しファイルを除き\nすべて試しましたが、足りません。";
char const TextAllSkippedToDo[] = "ログの「スキップ」「失敗」の行を確かめ、必要なら\n設定で対象を見直してください。";
char const TextUnreachableLabel[] = "監視フォルダに届かない";
char const TextUnreachableHappened[] = "監視フォルダかそのドライブに届きません\n(ディスクが外れている、ネットワークにつながらないなど)。";
char const TextUnreachableToDo[] = "ディスクやネットワークドライブをつないでください。";
char const TextListFailedLabel[] = "ファイルの一覧を作れない";
char const TextListFailedHappened[] = "メモリが足りず、ファイルの一覧を作れませんでした。";
char const TextListFailedToDo[] = "ほかのソフトを閉じるか、監視フォルダのファイルを\n減らしてください。";
char const TextNotAbsoluteLabel[] = "監視フォルダが完全なパスでない";
char const TextNotAbsoluteHappened[] = "監視フォルダが「C:\\」などで始まる完全なパスではないので、\n何も削除していません。";
char const TextSettingsInvalidLabel[] = "設定の数値が使えない";
char const TextSettingsInvalidHappened[] = "設定ファイルの数値が使えないので、何も削除していません。";
char const TextSettingsInvalidToDo[] = "設定画面で値を確かめて「OK」を押してください。";
char const TextLessFreedLabel[] = "削除しても予測ほど空かない";
char const TextLessFreedHappened[] = "削除しても予測ほど空き容量が増えませんでした。";
char const TextLessFreedToDo[] = "録画ファイルに別の名前(ハードリンク)がないか、\n圧縮・スパースのファイルでないか確かめてください。";
char const TextFolderTooLongLabel[] = "監視フォルダの文字列が長すぎる";
char const TextFolderTooLongHappened[] = "設定ファイルの監視フォルダが259バイトに収まらないので、\n何も削除していません。";
char const TextExtTooLongLabel[] = "対象拡張子の文字列が長すぎる";
char const TextExtTooLongHappened[] = "設定ファイルの「削除対象とする拡張子」が259バイトに\n収まらないので、何も削除していません。";
char const TextExtTooLongToDo[] = "設定画面で拡張子を短くして「OK」を押してください。";
char const TextChooseFolderAgain[] = "設定の「参照」で監視フォルダを選び直してください。";
char const TextOtherCauseLabel[] = "原因不明";
char const TextOtherCauseHappened[] = "監視が思ったとおりに終わりませんでした。";
char const TextOtherCauseToDo[] = "ログを見て、理由を確かめてください。";

// Recordings: a file in use, the files that go with a recording, the ones chosen to keep.
char const TextSkipInUse[] = " 使用中につきスキップ: %s\n";
char const TextDeletingCompanion[] = " 付随ファイル削除: %s\n";
char const TextTestDeletingCompanion[] = " 付随ファイル削除（テスト）: %s\n";
char const TextKeptFile[] = " 保存の指定につき対象外: %s\n";
char const TextHeaderCompanions[] = " [付随ファイルの拡張子                  : %s]\n";
char const TextHeaderKeep[] = " [保存するファイル・フォルダ            : %s]\n";
char const TextCompanionTooLongLabel[] = "付随ファイルの拡張子の文字列が長すぎる";
char const TextCompanionTooLongHappened[] = "設定ファイルの「付随ファイルの拡張子」が\n長すぎるので、何も削除していません。";
char const TextCompanionTooLongToDo[] = "設定画面で短くして「OK」を押してください。";
char const TextKeepTooLongLabel[] = "保存するファイル・フォルダの文字列が長すぎる";
char const TextKeepTooLongHappened[] = "設定ファイルの「保存するファイル・フォルダ」が\n長すぎるので、何も削除していません。";
char const TextKeepTooLongToDo[] = "設定画面で短くして「OK」を押してください。";
// Keeping by age and by the folder's total: the settings a pass names when they are on, the
// reason a file goes when the free space did not ask for it, and the warning when a limit
// could not be kept.
char const TextHeaderMaxAge[] = " [保存する日数(0は無制限)               : %d]\n";
char const TextHeaderMaxSize[] = " [保存する合計サイズ(0は無制限)         : %d メガバイト]\n";
char const TextDeletingByAge[] = " 削除: %s （保存する日数を過ぎたため）\n";
char const TextDeletingBySize[] = " 削除: %s （合計サイズの上限を超えるため）\n";
char const TextTestDeletingByAge[] = " 削除（テスト）: %s （保存する日数を過ぎたため）\n";
char const TextTestDeletingBySize[] = " 削除（テスト）: %s （合計サイズの上限を超えるため）\n";
char const TextUnusableMaxAge[] = "設定ファイルの値が正しくないため、日数では削除しません: %s\n";
char const TextUnusableMaxSize[] = "設定ファイルの値が正しくないため、合計サイズでは削除しません: %s\n";
char const TextWarningOverLimit[] = "警告: 保存の上限を超えたまま監視を終えました(%s)\n";
char const TextBalloonOverLimit[] = "%s: 保存の上限を超えています";
char const TextAgeLimitLabel[] = "保存する日数を過ぎたファイルが残る";
char const TextAgeLimitHappened[] = "保存する日数を過ぎたファイルを削除できませんでした。";
char const TextSizeLimitLabel[] = "合計サイズが上限を超えたまま";
char const TextSizeLimitHappened[] = "フォルダの合計サイズを上限まで減らせませんでした。";
