; The receipt template of Kestro: the text of the confirmation of receipt that Kestro writes,
; when you agree, for a netmail message that asks for one (the "Cfm" attribute).
;
; Lines that begin with a semicolon are comments. The macros are those of Kestro.Tpl; in a
; receipt @CName and @CAddr are you, @TName and @TAddr the sender of the message received,
; @ODate, @OTime and @Subject that message. The tagline, tearline and origin follow the text.
Hello @TFName!

This confirms that your message
  from:    @OName, @OAddr
  to:      @DName, @DAddr
  written: @ODate @OTime
  subject: @Subject
was received by @CName (@CAddr) on @CDate at @CTime.

This is an automatic confirmation of receipt.
