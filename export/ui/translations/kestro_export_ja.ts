<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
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
</TS>
