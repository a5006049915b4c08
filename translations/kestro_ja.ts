<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>BackupTexts</name>
    <message>
        <source>No file of this recording on the card.</source>
        <translation>No file of this recording on the card.</translation>
    </message>
    <message>
        <source>The recording is no longer on the card.</source>
        <translation>The recording is no longer on the card.</translation>
    </message>
    <message>
        <source>The recording cannot be read.</source>
        <translation>The recording cannot be read.</translation>
    </message>
    <message>
        <source>The target folder does not exist.</source>
        <translation>The target folder does not exist.</translation>
    </message>
    <message>
        <source>The target folder is not writable.</source>
        <translation>The target folder is not writable.</translation>
    </message>
    <message>
        <source>The target disk is full.</source>
        <translation>The target disk is full.</translation>
    </message>
    <message>
        <source>The target path is too long.</source>
        <translation>The target path is too long.</translation>
    </message>
    <message>
        <source>The copy could not be written.</source>
        <translation>The copy could not be written.</translation>
    </message>
    <message>
        <source>
The backup failed.
</source>
        <translation>
The backup failed.
</translation>
    </message>
    <message>
        <source>Backing up</source>
        <translation>Backing up</translation>
    </message>
    <message>
        <source>A file of that name is already in the target folder.</source>
        <translation>A file of that name is already in the target folder.</translation>
    </message>
    <message>
        <source>The target is the recording itself.</source>
        <translation>The target is the recording itself.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Backup cancelled</translation>
    </message>
    <message>
        <source>A backup is running. Wait for it to end or cancel it.</source>
        <translation>A backup is running. Wait for it to end or cancel it.</translation>
    </message>
</context>
<context>
    <name>CaptureTool</name>
    <message>
        <source>
The screen has been captured 
Capture location: </source>
        <translation>
The screen has been captured 
Capture location: </translation>
    </message>
    <message>
        <source>
The screen has been captured.
Capture location:
</source>
        <translation>
The screen has been captured.
Capture location:
</translation>
    </message>
    <message>
        <source>
The screen could not be captured.
Cannot write to:
</source>
        <translation>
The screen could not be captured.
Cannot write to:
</translation>
    </message>
    <message>
        <source>
The capture location&apos;s path is too long.
Nothing was captured.</source>
        <translation>
The capture location&apos;s path is too long.
Nothing was captured.</translation>
    </message>
    <message>
        <source>The capture function is not available on the 
</source>
        <extracomment>The same in every language.</extracomment>
        <translation>The capture function is not available on the 
</translation>
    </message>
    <message>
        <source>
The capture function is not available on the 
</source>
        <extracomment>The same in every language.</extracomment>
        <translation>
The capture function is not available on the 
</translation>
    </message>
    <message>
        <source> path</source>
        <extracomment>After a refusal and its location; the same in every language.</extracomment>
        <translation> path</translation>
    </message>
</context>
<context>
    <name>KeyTable</name>
    <message>
        <source>Space</source>
        <translation>スペース</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>再生/一時停止</translation>
    </message>
    <message>
        <source>Back 5 seconds</source>
        <translation>5秒戻る</translation>
    </message>
    <message>
        <source>Forward 5 seconds</source>
        <translation>5秒進む</translation>
    </message>
    <message>
        <source>Back 10 seconds</source>
        <translation>10秒戻る</translation>
    </message>
    <message>
        <source>Forward 10 seconds</source>
        <translation>10秒進む</translation>
    </message>
    <message>
        <source>One frame back (pauses)</source>
        <translation>1フレーム戻る (一時停止)</translation>
    </message>
    <message>
        <source>One frame forward (pauses)</source>
        <translation>1フレーム進む (一時停止)</translation>
    </message>
    <message>
        <source>Slower</source>
        <translation>遅く</translation>
    </message>
    <message>
        <source>Faster</source>
        <translation>速く</translation>
    </message>
    <message>
        <source>Previous recording</source>
        <translation>前の映像</translation>
    </message>
    <message>
        <source>Next recording</source>
        <translation>次の映像</translation>
    </message>
    <message>
        <source>Start of the recording</source>
        <translation>映像の最初へ</translation>
    </message>
    <message>
        <source>Channel 1 alone</source>
        <translation>チャンネル1のみ表示</translation>
    </message>
    <message>
        <source>Channel 2 alone</source>
        <translation>チャンネル2のみ表示</translation>
    </message>
    <message>
        <source>Channel 3 alone</source>
        <translation>チャンネル3のみ表示</translation>
    </message>
    <message>
        <source>Channel 4 alone</source>
        <translation>チャンネル4のみ表示</translation>
    </message>
    <message>
        <source>All channels</source>
        <translation>全チャンネル表示</translation>
    </message>
    <message>
        <source>Full-screen video (and back)</source>
        <translation>映像の全画面表示 (もう一度で解除)</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>キャプチャ</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>ミュート</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>音量を上げる</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>音量を下げる</translation>
    </message>
    <message>
        <source>In mark of the clip</source>
        <translation>クリップの開始点</translation>
    </message>
    <message>
        <source>Out mark of the clip</source>
        <translation>クリップの終了点</translation>
    </message>
    <message>
        <source>Export a clip</source>
        <translation>クリップの書き出し</translation>
    </message>
    <message>
        <source>Leave full screen, else clear the marks</source>
        <translation>全画面の解除、または開始点と終了点の消去</translation>
    </message>
    <message>
        <source>Keyboard keys</source>
        <translation>キーボードのキー</translation>
    </message>
    <message>
        <source>Any key or click closes this.</source>
        <translation>いずれかのキーかクリックで閉じます。</translation>
    </message>
    <message>
        <source>This key help</source>
        <translation>キーのヘルプ</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>Prev</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>- 10sec</source>
        <translation>- 10sec</translation>
    </message>
    <message>
        <source>+ 10sec</source>
        <translation>+ 10sec</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>Rear Cam Flip</source>
        <translation>Rear Cam Flip</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>Speed/G-Sensor</source>
        <translation>Speed/G-Sensor</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Driving</source>
        <translation>Driving</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Parking</source>
        <translation>Parking</translation>
    </message>
    <message>
        <source>FileList</source>
        <translation>FileList</translation>
    </message>
    <message>
        <source>Read Manual</source>
        <translation>Read Manual</translation>
    </message>
    <message>
        <source>Export clip</source>
        <translation>クリップの書き出し</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>ViewTexts</name>
    <message>
        <source>The program is already running.</source>
        <translation>The program is already running.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Are you sure you want to quit ?</source>
        <translation>Are you sure you want to quit ?</translation>
    </message>
    <message>
        <source>The item is being loaded.</source>
        <translation>The item is being loaded.</translation>
    </message>
    <message>
        <source>

It cannot be changed during playback.</source>
        <translation>

It cannot be changed during playback.</translation>
    </message>
    <message>
        <source>

Please wait.</source>
        <translation>

Please wait.</translation>
    </message>
    <message>
        <source>

%1 recording files could not be listed.</source>
        <extracomment>The notice text begins with two line breaks, as every notice does.</extracomment>
        <translation>

%1 recording files could not be listed.</translation>
    </message>
    <message>
        <source>The program cannot start: its lock file %1 cannot be created (%2).</source>
        <translation>The program cannot start: its lock file %1 cannot be created (%2).</translation>
    </message>
    <message>
        <source>An export is under way. Quitting cancels it and removes its files.</source>
        <translation>書き出し中です。終了すると書き出しは取り消され、そのファイルは削除されます。</translation>
    </message>
</context>
<context>
    <name>kestro::BackupFolderDialog</name>
    <message>
        <source>Target folder :</source>
        <extracomment>The same in every language.</extracomment>
        <translation>Target folder :</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is already in the target folder.
Replace it?</source>
        <translation>&quot;%1&quot; is already in the target folder.
Replace it?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
</context>
<context>
    <name>kestro::BackupProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Estimating the time left...</source>
        <translation>Estimating the time left...</translation>
    </message>
    <message>
        <source>About %1 s left</source>
        <translation>About %1 s left</translation>
    </message>
    <message>
        <source>About %1 min %2 s left</source>
        <translation>About %1 min %2 s left</translation>
    </message>
</context>
<context>
    <name>kestro::CMySliderCtrl</name>
    <message>
        <source>Set In</source>
        <translation>開始点を設定</translation>
    </message>
    <message>
        <source>Set Out</source>
        <translation>終了点を設定</translation>
    </message>
    <message>
        <source>Clear marks</source>
        <translation>範囲の印を消去</translation>
    </message>
</context>
<context>
    <name>kestro::CardListPanel</name>
    <message>
        <source> ▲         Date Time</source>
        <translation> ▲         Date Time</translation>
    </message>
    <message>
        <source> ▼         Trips</source>
        <translation> ▼         Trips</translation>
    </message>
    <message>
        <source>      Playtime</source>
        <translation>      Playtime</translation>
    </message>
    <message>
        <source>Click to list the recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to list the trips</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestro::ExportAttachment</name>
    <message>
        <source>An export is running. Wait for it to end or cancel it.</source>
        <translation>書き出し中です。終わるまで待つか、キャンセルしてください。</translation>
    </message>
    <message>
        <source>Choose a recording to export.</source>
        <translation>書き出す映像を選んでください。</translation>
    </message>
</context>
<context>
    <name>kestro::ExportDialog</name>
    <message>
        <source>Export clip</source>
        <translation>クリップの書き出し</translation>
    </message>
    <message>
        <source>Target folder:</source>
        <translation>保存先フォルダー:</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>ファイル名:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>方式:</translation>
    </message>
    <message>
        <source>Original video, one file per channel (lossless)</source>
        <translation>元の映像、チャンネルごとのファイル (無劣化)</translation>
    </message>
    <message>
        <source>All channels in one video</source>
        <translation>全チャンネルを一つの映像に</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>チャンネル:</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>チャンネル %1</translation>
    </message>
    <message>
        <source>Layout:</source>
        <translation>配置:</translation>
    </message>
    <message>
        <source>2 x 2 as on screen</source>
        <translation>画面と同じ 2 x 2</translation>
    </message>
    <message>
        <source>Side by side</source>
        <translation>横並び</translation>
    </message>
    <message>
        <source>One channel</source>
        <translation>1 チャンネル</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>サイズ:</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>元のサイズ</translation>
    </message>
    <message>
        <source>Overlay:</source>
        <translation>表示項目:</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>日付と時刻</translation>
    </message>
    <message>
        <source>Speed (%1)</source>
        <translation>速度 (%1)</translation>
    </message>
    <message>
        <source>G values</source>
        <translation>G センサー値</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>音声</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>書き出し</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Range: the whole recording</source>
        <translation>範囲: 録画全体</translation>
    </message>
    <message>
        <source>Range: from %1 to the end</source>
        <translation>範囲: %1 から最後まで</translation>
    </message>
    <message>
        <source>Range: %1 to %2 (%3 s)</source>
        <translation>範囲: %1 ～ %2 (%3 秒)</translation>
    </message>
    <message>
        <source>%1_ch0.mp4 ... and %1.gpx</source>
        <translation>%1_ch0.mp4 ... と %1.gpx</translation>
    </message>
    <message>
        <source>Choose at least one channel.</source>
        <translation>チャンネルを一つ以上選んでください。</translation>
    </message>
    <message>
        <source>Choose a target folder.</source>
        <translation>保存先フォルダーを選んでください。</translation>
    </message>
    <message>
        <source>Enter a file name (without a folder).</source>
        <translation>ファイル名を入力してください (フォルダーなし)。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is already in the target folder.
Replace it?</source>
        <translation>保存先フォルダーに「%1」が既にあります。
置き換えますか?</translation>
    </message>
    <message>
        <source>These files are already in the target folder:
%1
Replace them?</source>
        <translation>保存先フォルダーに次のファイルが既にあります:
%1
置き換えますか?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>置き換え</translation>
    </message>
    <message>
        <source>The clip cannot replace the recording itself.</source>
        <translation>録画ファイルそのものを置き換えることはできません。</translation>
    </message>
</context>
<context>
    <name>kestro::ExportProgressBox</name>
    <message>
        <source>Exporting</source>
        <translation>書き出し中</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Estimating the time left...</source>
        <translation>残り時間を計算しています...</translation>
    </message>
    <message>
        <source>About %1 s left</source>
        <translation>残り約 %1 秒</translation>
    </message>
    <message>
        <source>About %1 min %2 s left</source>
        <translation>残り約 %1 分 %2 秒</translation>
    </message>
    <message>
        <source>This clip cannot be exported with these settings.</source>
        <translation>この設定ではクリップを書き出せません。</translation>
    </message>
    <message>
        <source>The recording no longer exists.</source>
        <translation>録画ファイルがもうありません。</translation>
    </message>
    <message>
        <source>The recording cannot be read.</source>
        <translation>録画ファイルを読み込めません。</translation>
    </message>
    <message>
        <source>The recording is damaged; the clip was not exported.</source>
        <translation>録画ファイルが破損しているため、クリップを書き出せませんでした。</translation>
    </message>
    <message>
        <source>There is no video in the marked range.</source>
        <translation>指定した範囲に映像がありません。</translation>
    </message>
    <message>
        <source>The target folder does not exist.</source>
        <translation>保存先フォルダーがありません。</translation>
    </message>
    <message>
        <source>The target folder cannot be written to.</source>
        <translation>保存先フォルダーに書き込めません。</translation>
    </message>
    <message>
        <source>The disk is full. The clip was not exported.</source>
        <translation>ディスクがいっぱいです。クリップを書き出せませんでした。</translation>
    </message>
    <message>
        <source>The file name or folder path is too long.</source>
        <translation>ファイル名またはフォルダーのパスが長すぎます。</translation>
    </message>
    <message>
        <source>Writing the clip failed.</source>
        <translation>クリップを保存できませんでした。</translation>
    </message>
    <message>
        <source>A video or sound encoder is missing.</source>
        <translation>映像または音声のエンコーダーがありません。</translation>
    </message>
    <message>
        <source>Encoding the clip failed.</source>
        <translation>クリップのエンコードに失敗しました。</translation>
    </message>
    <message>
        <source>A file of that name exists already. The clip was not exported.</source>
        <translation>同じ名前のファイルが既にあります。クリップを書き出せませんでした。</translation>
    </message>
    <message>
        <source>The clip was exported, with a warning:</source>
        <translation>クリップを書き出しましたが、警告があります:</translation>
    </message>
    <message>
        <source>Export cancelled</source>
        <translation>書き出しをキャンセルしました</translation>
    </message>
</context>
<context>
    <name>kestro::MapView</name>
    <message>
        <source>This message came from Javascript : </source>
        <extracomment>Followed by the page&apos;s message; the same in every language.</extracomment>
        <translation>This message came from Javascript : </translation>
    </message>
</context>
<context>
    <name>kestro::PlaybackAttachment</name>
    <message>
        <source>Pictures shown: %1
Dropped (late): %2
Not decoded to catch up: %3
Sound to picture: %4 ms</source>
        <translation>表示した画像: %1
遅れて破棄した画像: %2
追いつくためデコードしなかった画像: %3
音声と映像の差: %4 ms</translation>
    </message>
</context>
<context>
    <name>kestro::SkinnedListPanel</name>
    <message>
        <source>Export clip…</source>
        <translation>クリップの書き出し…</translation>
    </message>
</context>
</TS>
