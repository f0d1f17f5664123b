<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>Station</name>
    <message>
        <location filename="../station_texts.cpp" line="22"/>
        <source>QM5786 ステーション</source>
        <translation>QM5786 Station</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="26"/>
        <source>スロット %1</source>
        <translation>Slot %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="30"/>
        <source>○ 待機中</source>
        <translation>○ Waiting</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="34"/>
        <source>▶ 実行中</source>
        <translation>▶ Running</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="38"/>
        <source>◎ 合格</source>
        <translation>◎ Passed</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="38"/>
        <source>◎ 合格 (ベリファイ済)</source>
        <translation>◎ Passed (verified)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="38"/>
        <source>× 不合格</source>
        <translation>× Failed</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="46"/>
        <source>△ 開始できません</source>
        <translation>△ Not started</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="50"/>
        <source>開始中</source>
        <translation>Starting</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="54"/>
        <source>基板 ID: %1</source>
        <translation>Board ID: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="59"/>
        <source>MAC: %1</source>
        <translation>MAC: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="63"/>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="67"/>
        <source>コード: %1</source>
        <translation>Code: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="71"/>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="75"/>
        <source>合格 %1</source>
        <translation>Passed %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="79"/>
        <source>不合格 %1</source>
        <translation>Failed %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="83"/>
        <source>初回合格率 %1%</source>
        <translation>First-pass yield %1%</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="87"/>
        <source>本日 %1 件  初回合格率 %2%</source>
        <translation>Today %1 jobs  first-pass yield %2%</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="93"/>
        <source>本日 —</source>
        <translation>Today —</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="94"/>
        <source>Enter 選択スロット開始   F5 すべて開始   Esc キャンセル   F6 再試行   F8 使用停止/再開   ←→↑↓ 選択   F2 設定</source>
        <translation>Enter start selected   F5 start ready   Esc cancel   F6 retry   F8 out of service/back   ←→↑↓ select   F2 settings</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="104"/>
        <source>基板 ID をスキャン</source>
        <translation>Scan a board ID</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="108"/>
        <source>空いているスロットがありません: %1</source>
        <translation>No slot is free: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="112"/>
        <source>実行中のスロットがある間は設定を開けません</source>
        <translation>The settings cannot be opened while a slot runs</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="116"/>
        <source>ステーションファイルを書き込めません: %1
%2</source>
        <translation>The station file cannot be written: %1
%2</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="121"/>
        <source>基板 ID に制御文字があります: %1</source>
        <translation>The board ID holds a control character: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="125"/>
        <source>基板 ID に文字でないバイトがあります: %1</source>
        <translation>The board ID holds bytes that are not text: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="129"/>
        <source>基板 ID は %1 文字までです (%2 文字): %3</source>
        <translation>A board ID has at most %1 characters (this one has %2): %3</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="136"/>
        <source>状態ファイルを書き込めません: %1: %2</source>
        <translation>Cannot write the state file: %1: %2</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="140"/>
        <source>リンクです。リンクを通しては書き込みません</source>
        <translation>a symbolic link; the state file is never written through a link</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="144"/>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="148"/>
        <source>%1 はほかのユーザー (uid %2) のものです</source>
        <translation>%1 belongs to another user (uid %2)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="154"/>
        <source>フォルダー %1 にはほかのユーザーも書き込めます</source>
        <translation>other users may write in the folder %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="159"/>
        <source>実行中のスロットがあります。すべてキャンセルして終了しますか？</source>
        <translation>Slots are running. Cancel them all and quit?</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="164"/>
        <source>キャンセルしています。スロットの終了を待っています (残り %1)</source>
        <translation>Cancelling: waiting for the slots to end (%1 left)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="170"/>
        <source>終了中のため開始しません: %1</source>
        <translation>Closing, not started: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="174"/>
        <source>QM5786 ステーション: 複数の基板に同じジョブを実行します</source>
        <translation>QM5786 Station: runs one job on several boards</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="179"/>
        <source>ステーションファイル (既定: $XDG_CONFIG_HOME/qm5786/station)</source>
        <translation>The station file (default: $XDG_CONFIG_HOME/qm5786/station)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="183"/>
        <source>MAC 台帳 (ファイルまたはサーバーの URL)</source>
        <translation>The MAC ledger (a file or a server&apos;s URL)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="187"/>
        <source>ステーションファイルの場所がわかりません: --station で指定してください</source>
        <translation>No place for the station file is known: give it with --station</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="193"/>
        <source>ステーションの設定</source>
        <translation>Station settings</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="197"/>
        <source>スロット数(&amp;N):</source>
        <translation>&amp;Number of slots:</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="201"/>
        <source>スロット&amp;%1:</source>
        <translation>Slot &amp;%1:</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="202"/>
        <source>スロット%1 (Ctrl+%2):</source>
        <translation>Slot %1 (Ctrl+%2):</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="264"/>
        <source>見つかったポートを順に割り当てる(&amp;A)</source>
        <translation>&amp;Assign the present ports in order</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="206"/>
        <source>ポート</source>
        <translation>Ports</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="210"/>
        <source>ジョブ</source>
        <translation>Job</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="214"/>
        <source>ファイルを書き込む(&amp;W)</source>
        <translation>&amp;Write a file</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="279"/>
        <source>ファイルとMACアドレスを書き込む(&amp;P)</source>
        <translation>Write a file &amp;plus the MAC address</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="218"/>
        <source>MACアドレスを書き込む(&amp;M)</source>
        <translation>Write the &amp;MAC address</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="222"/>
        <source>各ボードに台帳の次の空きMACアドレスを書き込みます。</source>
        <translation>Each board gets the ledger&apos;s next free MAC address.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="226"/>
        <source>ファイル(&amp;F):</source>
        <translation>&amp;File:</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="230"/>
        <source>参照(&amp;B)...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="234"/>
        <source>書き込むファイル</source>
        <translation>File to write</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="239"/>
        <source>プログラムファイル</source>
        <translation>Program files</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="241"/>
        <source>すべてのファイル</source>
        <translation>All files</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="245"/>
        <source>回線</source>
        <translation>Line</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="249"/>
        <source>ビットレート(&amp;R):</source>
        <translation>Bit &amp;rate:</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="253"/>
        <source>高速セットアップ(&amp;S)</source>
        <translation>Fast &amp;set-up</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="257"/>
        <source>応答待ち秒数(&amp;T):</source>
        <translation>Answer &amp;timeout (seconds):</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="261"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="265"/>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="269"/>
        <source>この設定は使えません:</source>
        <translation>These settings cannot be used:</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="273"/>
        <source>ステーションファイルを読めません: %1</source>
        <translation>The station file cannot be read: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="277"/>
        <source>読めない行です: %1</source>
        <translation>A line that cannot be read: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="281"/>
        <source>スロットがありません。</source>
        <translation>There is no slot.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="285"/>
        <source>スロットは%1個までです。</source>
        <translation>There can be at most %1 slots.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="289"/>
        <source>スロット%1のポートがありません。</source>
        <translation>Slot %1 has no port.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="293"/>
        <source>スロット%1とスロット%2が同じポートです。</source>
        <translation>Slot %1 and slot %2 have the same port.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="299"/>
        <source>ジョブは write か mac です: %1</source>
        <translation>The job is write or mac: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="303"/>
        <source>書き込むファイルがありません。</source>
        <translation>There is no file to write.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="307"/>
        <source>ファイルが見つからないか読めません: %1</source>
        <translation>The file is missing or cannot be read: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="265"/>
        <source>ビットレートは %1 のどれかです: %2</source>
        <translation>The bit rate is one of %1: %2</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="316"/>
        <source>高速セットアップは yes か no です: %1</source>
        <translation>Fast set-up is yes or no: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="318"/>
        <source>ベリファイは yes か no です: %1</source>
        <translation>Verify is yes or no: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="274"/>
        <source>応答待ち秒数は0から%1までの整数です: %2</source>
        <translation>The answer timeout is a whole number from 0 to %1: %2</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="331"/>
        <source>ファイル読み込み中 (%1)</source>
        <translation>Reading the file (%1)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="334"/>
        <source>MAC設定準備中</source>
        <translation>Preparing to set the MAC</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="336"/>
        <source>初期化準備中</source>
        <translation>Preparing</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="338"/>
        <source>QM5786の応答待ち (残り%1秒)</source>
        <translation>Waiting for the QM5786 (%1 s left)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="341"/>
        <source>   書き込み中</source>
        <translation>Writing</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="357"/>
        <source>書き込みがキャンセルされました。</source>
        <translation>The write was cancelled.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="359"/>
        <source>プログラムファイル読み込みに失敗しました。</source>
        <translation>The program file could not be read.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="361"/>
        <source>%1は使用できません。</source>
        <translation>%1 cannot be used.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="363"/>
        <source>%1からデータが途切れなく届きます。
ブートモードのQM5786ではありません。ポートが違う可能性があります。</source>
        <translation>%1 sends data without a pause.
This is no QM5786 in boot mode. The port may be the wrong one.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="367"/>
        <source>%1との接続が切れました。
ケーブルとUSBアダプタを確認してください。</source>
        <translation>The connection to %1 was lost.
Check the cable and the USB adapter.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="372"/>
        <source>%1はこのビットレートに設定できません。</source>
        <translation>%1 cannot be set to this bit rate.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="400"/>
        <source>ベリファイをサポートしていないデバイスです。</source>
        <translation>The device does not support verification.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="400"/>
        <source>消去エラーです。</source>
        <translation>Erase error.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="400"/>
        <source>ベリファイエラーです。</source>
        <translation>Verification error.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="370"/>
        <source>QM5786から応答がありません。</source>
        <translation>The QM5786 does not answer.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="372"/>
        <source>サポートしていないデバイスです。</source>
        <translation>The device is not supported.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="374"/>
        <source>デバイス選択エラーです。</source>
        <translation>The device was not selected.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="376"/>
        <source>クロックモード選択エラーです。</source>
        <translation>The clock mode was not selected.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="378"/>
        <source>ビットレート選択エラーです。</source>
        <translation>The bit rate was not selected.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="380"/>
        <source>書き込みモード遷移エラーです。</source>
        <translation>The device did not enter its programming state.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="382"/>
        <source>ユーザマット選択エラーです。</source>
        <translation>The user MAT was not selected.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="384"/>
        <source>ユーザブートマット選択エラーです。</source>
        <translation>The user boot MAT was not selected.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="450"/>
        <source>2番目のエリア（ユーザブートマット）の選択エラーです。
ファームウェアのみ書き込まれ、MACアドレスは書き込まれていません。</source>
        <translation>The second area (the user boot MAT) was not selected.
Only the firmware was written; the MAC address was not.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="386"/>
        <source>書き込みエラーです。(%1)</source>
        <translation>Write error. (%1)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="388"/>
        <source>QM5786からの応答が異常です。(%1)</source>
        <translation>The QM5786 gave an abnormal reply. (%1)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="390"/>
        <source>書き込みに失敗しました。(%1)</source>
        <translation>The write failed. (%1)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="418"/>
        <source>ELF形式のファイルは書き込めません。objcopy -O srec などで .mot に変換してください。</source>
        <translation>An ELF file cannot be written. Convert it to .mot first, with objcopy -O srec for example.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="422"/>
        <source>the image is empty: the job would only erase the flash; --allow-empty does that</source>
        <translation>the image is empty: the job would only erase the flash; --allow-empty does that</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="437"/>
        <source>MACアドレスを記録できません。</source>
        <translation>The MAC address cannot be recorded.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="439"/>
        <source>MAC設定にはMACアドレスの記録が必要です。</source>
        <translation>Setting a MAC address needs the MAC address ledger.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="441"/>
        <source>設定ファイルを読めません。</source>
        <translation>The settings file cannot be read.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="443"/>
        <source>指定されたMACアドレスの記録を開けません。</source>
        <translation>The MAC address ledger cannot be opened.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="444"/>
        <source>MAC設定を中止します。</source>
        <translation>The MAC job is stopped.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="449"/>
        <source>この書き込みは記録に残りません。</source>
        <translation>This write is not recorded.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="452"/>
        <source>結果はこのPCに保存し、次回のMAC設定時に送信します。</source>
        <translation>The result is kept on this PC and sent with the next MAC job.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="466"/>
        <source>MACアドレスの記録に失敗しました。</source>
        <translation>The MAC address could not be recorded.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="469"/>
        <source>MACアドレスの記録サーバーに接続できません。</source>
        <translation>The MAC address ledger's server cannot be reached.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="473"/>
        <source>MACアドレスの記録に失敗し、このPCにも保存できません。</source>
        <translation>The MAC address could not be recorded, nor kept on this PC.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="474"/>
        <source>次の内容を手で記録してください。</source>
        <translation>Record the following by hand.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>基板 ID がこのステーションの形式に合いません: %1</source>
        <translation>The board ID does not match this station&apos;s pattern: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>基板 ID をスキャンしてください。基板 ID なしでは開始できません。</source>
        <translation>Scan the board ID. No slot starts without one.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>プログラムファイルが変わっています (SHA-256 が指定と一致しません)。どのスロットも開始しません: %1</source>
        <translation>The program file has changed (its SHA-256 is not the pinned one). No slot starts: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>新しい基板を待っているスロットはありません。新しい基板の ID をスキャンしてください。</source>
        <translation>No slot is waiting for a new board. Scan the new board&apos;s ID.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>operator_scan は yes か no です: %1</source>
        <translation>operator_scan is yes or no: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>作業者 ID をスキャンしてください</source>
        <translation>Scan your operator ID</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>作業者: %1</source>
        <translation>Operator: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>スロット %1 の基板 %2 は合格済みです。同じMACアドレスで再設定しますか？</source>
        <translation>The board %2 in slot %1 has passed. Set its MAC address again, the same one?</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>この基板は %1 にMACアドレス %2 で合格しています。</source>
        <translation>This board passed at %1 with MAC address %2.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>F7 で同じMACアドレスを書き直します。</source>
        <translation>F7 writes the same MAC address again.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>スロット %1 は実行中です。キャンセルしますか？ キャンセルは失敗として記録されます。</source>
        <translation>Slot %1 is running. Cancel it? The cancel is recorded as a fail.</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>⊘ 使用停止中</source>
        <translation>⊘ Out of service</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>基板 ID の形式 (board) が正規表現として正しくありません: %1</source>
        <translation>The board ID pattern (board) is not a valid regular expression: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>board_required は yes か no です: %1</source>
        <translation>board_required is yes or no: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>sha256 は16進数64桁です: %1</source>
        <translation>sha256 is 64 hex digits: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>プログラムファイルが変わっています: SHA-256 が指定と一致しません (今のファイル: %1)</source>
        <translation>The program file has changed: its SHA-256 is not the pinned one (the file&apos;s now: %1)</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>full_screen は yes か no です: %1</source>
        <translation>full_screen is yes or no: %1</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="1"/>
        <source>ウィンドウを全画面で開く (キオスク)</source>
        <translation>open the window full screen (a kiosk)</translation>
    </message>
    <message>
        <source>MAC設定が中断されました。
電源を入れ直してください。</source>
        <translation>The MAC job was interrupted.
Power-cycle the board.</translation>
    </message>
    <message>
        <source>書き込みが中断されました。
電源を入れ直してください。</source>
        <translation>The write was interrupted.
Power-cycle the board.</translation>
    </message>
    <message>
        <source>もう一度実行してください。</source>
        <translation>Run the job again.</translation>
    </message>
    <message>
        <source>電源を入れ直して、もう一度実行してください。</source>
        <translation>Power-cycle the board and run the job again.</translation>
    </message>
    <message>
        <source>電源を入れ直して、もう一度実行してください。同じコードが続くときは基板の不良です。</source>
        <translation>Power-cycle the board and run the job again. If the same code comes again, the board is faulty.</translation>
    </message>
    <message>
        <source>プログラムファイルを確認してください。</source>
        <translation>Check the program file.</translation>
    </message>
    <message>
        <source>USBアダプタの接続とスロットのポートを確認してください。</source>
        <translation>Check the USB adapter&apos;s connection and the slot&apos;s port.</translation>
    </message>
    <message>
        <source>スロットのポートが基板のものか確認し、ブートモードで電源を入れ直してください。</source>
        <translation>Check that the slot&apos;s port is the board&apos;s, and power-cycle the board in boot mode.</translation>
    </message>
    <message>
        <source>USBアダプタを接続し直し、電源を入れ直して、もう一度実行してください。</source>
        <translation>Plug the USB adapter in again, power-cycle the board and run the job again.</translation>
    </message>
    <message>
        <source>ケーブル、ブートモードスイッチ、電源を確認してください。</source>
        <translation>Check the cable, the boot-mode switch and the power.</translation>
    </message>
    <message>
        <source>ブートモードスイッチを確認してください。</source>
        <translation>Check the boot-mode switch.</translation>
    </message>
    <message>
        <source>QM5786の基板か確認してください。</source>
        <translation>Check that the board carries a QM5786.</translation>
    </message>
    <message>
        <source>ビットレートを下げるか (F2 設定)、回線を確認してください。</source>
        <translation>Lower the bit rate (F2 Settings) or check the line.</translation>
    </message>
    <message>
        <source>ビットレートを下げ (F2 設定)、電源を入れ直してください。</source>
        <translation>Lower the bit rate (F2 Settings) and power-cycle the board.</translation>
    </message>
    <message>
        <source>回線 (ノイズ、ビットレート) を確認してください。</source>
        <translation>Check the line (noise, bit rate).</translation>
    </message>
    <message>
        <source>ベリファイなしで実行するよう管理者に相談してください。</source>
        <translation>Ask the line&apos;s supervisor to run the job without verification.</translation>
    </message>
    <message>
        <source>MACアドレスの台帳について管理者に連絡してください。</source>
        <translation>Call the line&apos;s supervisor about the MAC address ledger.</translation>
    </message>
    <message>
        <source>⚠ MAC 残り %1 (少なくなっています)</source>
        <translation>⚠ MACs left: %1 (running low)</translation>
    </message>
    <message>
        <source>MAC 残り %1</source>
        <translation>MACs left: %1</translation>
    </message>
    <message>
        <source>MAC 残り —</source>
        <translation>MACs left: —</translation>
    </message>
    <message>
        <source>ジョブ: 書き込み  %1  SHA-256 %2</source>
        <translation>Job: write  %1  SHA-256 %2</translation>
    </message>
    <message>
        <source>ジョブ: MACアドレス書き込み</source>
        <translation>Job: MAC address</translation>
    </message>
    <message>
        <location filename="../station_texts.cpp" line="116"/>
        <source>ジョブ: 書き込み + MAC  %1  SHA-256 %2</source>
        <translation>Job: write + MAC  %1  SHA-256 %2</translation>
    </message>
    <message>
        <source>low_macs は0以上の整数です: %1</source>
        <translation>low_macs is a whole number from 0: %1</translation>
    </message>
    <message>
        <source>自動モードです。ボードを置くとスロットが始まります。</source>
        <translation>Auto mode: a slot starts when its board is placed.</translation>
    </message>
    <message>
        <source>スロット%1にボードが置かれました。ボードIDをスキャンしてください。</source>
        <translation>A board was placed in slot %1: scan its board ID.</translation>
    </message>
    <message>
        <source>スロット%1にボード %2 を置いてください。</source>
        <translation>Place board %2 in slot %1.</translation>
    </message>
    <message>
        <source>auto は yes か no です: %1</source>
        <translation>auto is yes or no: %1</translation>
    </message>
    <message>
        <source>on_pass、on_fail、on_empty はコマンドです(引用符は閉じます): %1</source>
        <translation>on_pass, on_fail and on_empty are commands (quotes closed): %1</translation>
    </message>
    <message>
        <source>スロット%1: %2 のコマンドを起動できません: %3 (%4)</source>
        <translation>Slot %1: the %2 command cannot be started: %3 (%4)</translation>
    </message>
    <message>
        <source>スロット%1: %2 のコマンドが終了コード%4で終わりました: %3</source>
        <translation>Slot %1: the %2 command ended with exit code %4: %3</translation>
    </message>
    <message>
        <source>スロット%1: %2 のコマンドが%4秒で終わらないため止めました: %3</source>
        <translation>Slot %1: the %2 command did not end within %4 s and was stopped: %3</translation>
    </message>
    <message>
        <source>スロット%1: %2 のコマンドがシグナル%4で終わりました: %3</source>
        <translation>Slot %1: the %2 command ended by signal %4: %3</translation>
    </message>
</context>
</TS>
